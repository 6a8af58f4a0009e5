// SPDX-License-Identifier: MIT
#include "board/area_import.h"

#include "board/act_journal.h"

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
  const ListResult result = LoadList(program, dir);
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

// An area without a list file and without a file a list could name (a fresh one, or
// one the board does not use yet): an import of every area leaves it as it is.
bool NothingToList(Program& program, const std::string& dir) {
  std::int16_t status = dos::kOk;
  FindFile(program.files, ListFileOf(program, dir), status);
  if (status != dos::kFileNotFound || CheckListLink(program.files, ListFileOf(program, dir)) != dos::kFileNotFound) {
    return false;
  }
  program.CurrentDir = dir;
  program.ListView.LineCount = 0;
  std::vector<std::string> not_listable;
  return AddableFiles(program, &not_listable).empty() && not_listable.empty();
}

// The new lines as the list file gets them, but those of uploads that the list, as the
// lock found it, names already: an upload processor that writes the line before the
// file may have listed one since the list was read. Those leave the report's added.
std::vector<std::string> LinesNotListedMeanwhile(Program& program, std::int16_t before, const ListLinesAppend& append,
                                                 AreaImport& result) {
  std::vector<std::string> lines, kept_new_lines;
  std::vector<NewUpload> kept;
  std::int16_t n = static_cast<std::int16_t>(before + 1);
  std::size_t shown = 0;
  for (const NewUpload& upload : result.report.added) {
    const bool listed = append.Names(upload.name);
    for (std::size_t i = 0; i < upload.lines && n <= program.ListView.LineCount; ++i, ++n, ++shown) {
      if (listed) continue;
      lines.push_back(SavedForm(FetchLine(program, n), program.EntryInfo.NoFile[static_cast<std::size_t>(n)]));
      if (shown < result.new_lines.size()) kept_new_lines.push_back(result.new_lines[shown]);
    }
    if (listed) {
      result.report.listed_meanwhile.push_back(upload.name);
    } else {
      kept.push_back(upload);
    }
  }
  result.report.added = std::move(kept);
  result.new_lines = std::move(kept_new_lines);
  return lines;
}

}  // namespace

AreaImport ImportArea(Program& program, const std::string& dir, bool dry_run, const ArchiveLibrary& archives,
                      Descriptions descriptions) {
  UploadOptions options;
  options.descriptions = descriptions;
  return ImportArea(program, dir, dry_run, archives, options);
}

AreaImport ImportArea(Program& program, const std::string& dir, bool dry_run, const ArchiveLibrary& archives,
                      const UploadOptions& options) {
  FileOperation operation(program.files);
  AreaImport result;
  program.ListChanged = false;
  if (!program.LineStore.Allocated()) AllocateLineStore(program);
  if (!dry_run && NothingToList(program, dir)) {
    result.ok = true;
    return result;
  }
  if (!(dry_run ? ReadForDryRun(program, dir, result.error) : LoadForImport(program, dir, result.error))) {
    return result;
  }
  const std::int16_t before = program.ListView.LineCount;
  result.report = AddUnlistedFiles(program, archives, options);
  for (std::int16_t n = static_cast<std::int16_t>(before + 1); n <= program.ListView.LineCount; ++n) {
    result.new_lines.push_back(TrimTrailingBlanks(FetchLine(program, n)));
  }
  if (!dry_run && program.ListChanged) {
    // Appended, not saved: a save would write every line in the file menu's widths and
    // cut what an old list holds past them, with no operator there to see it.
    program.ListChanged = false;
    ListLinesAppend append;
    std::int16_t status = append.Lock(program.files, ListFileOf(program, program.CurrentDir));
    const std::vector<std::string> lines =
        status == dos::kOk ? LinesNotListedMeanwhile(program, before, append, result) : std::vector<std::string>();
    if (status == dos::kOk && append.NoRoomFor(lines.size())) {
      result.error = "the list file grew meanwhile; with the new lines it would have more than 512 lines, so it is as it was";
      return result;
    }
    ActJournal journal(program, "import", dir);
    if (status == dos::kOk && !lines.empty()) {
      journal.act().lists = {AppendedHunk(program.CurrentDir.str(), lines)};
      for (const std::string& line : lines) {
        if (!IsNonFileLine(line)) journal.act().names.emplace_back(NameField(line));
      }
      journal.Begin();
      status = append.Append(lines);
      if (status == dos::kOk) journal.Done();
    }
    if (status != dos::kOk) {
      result.error = "the list file could not be added to (" + DosReasonText(status) + "); it is as it was";
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quaylot
