#include "board/area_import.h"

#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "text/text.h"

namespace quaylot {
namespace {

std::string ReasonOf(const ListFileReading& reading) {
  if (reading.outcome == ListReadOutcome::kTooLong) return "the list file has more than 512 lines";
  return "the list file cannot be read: " + DosReasonText(reading.status);
}

// Loads the list the way the file menu does, creating a missing one.
bool LoadForImport(Program& program, const std::string& dir, std::string& error) {
  program.ListView.LineCount = 1;
  program.ListView.Current = 1;
  StoreLine(program, PadRight(dir, 40), 1);
  LoadList(program);
  if (program.ListLoaded) return true;
  // LoadList refuses a list over 512 lines with no error code of its own.
  error = program.IoStatus == dos::kOk ? "the list file has more than 512 lines"
                                       : "the list file cannot be read or made: " + DosReasonText(program.IoStatus);
  return false;
}

// Reads the list into the store without making a missing one (a dry run changes nothing).
bool ReadForDryRun(Program& program, const std::string& dir, std::string& error) {
  program.CurrentDir = dir;
  const ListFileReading reading = ReadListFile(dir, program.Settings);
  program.ListView.LineCount = 0;
  program.DescColumn = reading.desc_column;
  if (reading.outcome == ListReadOutcome::kNotFound) return true;
  if (reading.outcome != ListReadOutcome::kLoaded) {
    error = ReasonOf(reading);
    return false;
  }
  for (const ListFileLine& line : reading.lines) StoreListLine(program, ++program.ListView.LineCount, line);
  return true;
}

}  // namespace

AreaImport ImportArea(Program& program, const std::string& dir, bool dry_run) {
  AreaImport result;
  program.ListChanged = false;
  if (!program.LineStore.Allocated()) AllocateLineStore(program);
  if (!(dry_run ? ReadForDryRun(program, dir, result.error) : LoadForImport(program, dir, result.error))) {
    return result;
  }
  const std::int16_t before = program.ListView.LineCount;
  result.report = AddUnlistedFiles(program);
  for (std::int16_t n = static_cast<std::int16_t>(before + 1); n <= program.ListView.LineCount; ++n) {
    result.new_lines.push_back(TrimTrailingBlanks(FetchLine(program, n)));
  }
  if (!dry_run && program.ListChanged) {
    SaveList(program);
    if (program.ListChanged) {
      result.error = "the list file could not be saved; it is as it was";
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quaylot
