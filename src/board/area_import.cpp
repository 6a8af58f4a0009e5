// SPDX-License-Identifier: MIT
#include "board/area_import.h"

#include "list/line_store.h"
#include "list/list_append.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "text/text.h"

namespace quaylot {
namespace {

// What went wrong, in the words of a line printed after the area's name.
std::string Reason(ListResult::Failure failure, const std::string& cause) {
  switch (failure) {
    case ListResult::Failure::kTooLong: return "the list file has more than 512 lines";
    case ListResult::Failure::kNotCreated: return "the list file cannot be made: " + cause;
    default: return "the list file cannot be read: " + cause;
  }
}

// Loads the list the way the file menu does, creating a missing one.
bool LoadForImport(Program& program, const std::string& dir, std::string& error) {
  program.ListView.LineCount = 1;
  program.ListView.Current = 1;
  StoreLine(program, dir + " ", 1);  // LoadList takes the text before the first blank
  const ListResult result = LoadList(program);
  if (result.ok()) return true;
  error = Reason(result.failure, result.cause);
  return false;
}

// A missing list as opening would make it: from the header file, else (no header, or
// one that cannot be read) a list of one blank line.
ListFileReading MadeListReading(const Program& program, const std::string& dir) {
  const std::string header = program.Settings.ListHeaderName.str();
  if (!header.empty()) {
    ListFileReading reading = ReadListFileAt(program, FilePath::Path(header), dir);
    if (reading.outcome == ListReadOutcome::kLoaded || reading.outcome == ListReadOutcome::kTooLong) return reading;
  }
  ListFileReading reading;
  reading.lines.push_back(ClassifyListLine(header.empty() ? std::string(78, ' ') : std::string(), std::nullopt, false));
  return reading;
}

// Reads the list into the store without making a missing one (a dry run changes nothing),
// so that it shows the lines the import would add.
bool ReadForDryRun(Program& program, const std::string& dir, std::string& error) {
  program.CurrentDir = dir;
  ListFileReading reading = ReadListFile(program, dir);
  if (reading.outcome == ListReadOutcome::kNotFound) reading = MadeListReading(program, dir);
  program.ListView.LineCount = 0;
  program.DescColumn = reading.desc_column;
  if (reading.outcome != ListReadOutcome::kLoaded) {
    error = reading.outcome == ListReadOutcome::kTooLong
                ? Reason(ListResult::Failure::kTooLong, "")
                : Reason(ListResult::Failure::kNotRead, ListFailure(ListResult::Failure::kNotRead, reading.status, dir).cause);
    return false;
  }
  for (const ListFileLine& line : reading.lines) StoreListLine(program, ++program.ListView.LineCount, line);
  return true;
}

}  // namespace

AreaImport ImportArea(Program& program, const std::string& dir, bool dry_run, const ArchiveLibrary& archives,
                      Descriptions descriptions) {
  AreaImport result;
  program.ListChanged = false;
  if (!program.LineStore.Allocated()) AllocateLineStore(program);
  if (!(dry_run ? ReadForDryRun(program, dir, result.error) : LoadForImport(program, dir, result.error))) {
    return result;
  }
  const std::int16_t before = program.ListView.LineCount;
  result.report = AddUnlistedFiles(program, archives, descriptions);
  for (std::int16_t n = static_cast<std::int16_t>(before + 1); n <= program.ListView.LineCount; ++n) {
    result.new_lines.push_back(TrimTrailingBlanks(FetchLine(program, n)));
  }
  if (!dry_run && program.ListChanged) {
    // Appended, not saved: a save would write every line in the file menu's widths and
    // cut what an old list holds past them, with no operator there to see it.
    std::vector<std::string> lines;
    for (std::int16_t n = static_cast<std::int16_t>(before + 1); n <= program.ListView.LineCount; ++n) {
      lines.push_back(SavedForm(FetchLine(program, n), program.EntryInfo.NoFile[static_cast<std::size_t>(n)]));
    }
    const ListAppend appended = AppendListLines(program.files, ListFileOf(program, program.CurrentDir), lines);
    program.ListChanged = false;
    if (appended.no_room) {
      result.error = "the list file grew meanwhile; with the new lines it would have more than 512 lines, so it is as it was";
      return result;
    }
    if (appended.status != dos::kOk) {
      result.error = "the list file could not be added to (" + DosReasonText(appended.status) + "); it is as it was";
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quaylot
