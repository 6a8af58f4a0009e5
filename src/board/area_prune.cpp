// SPDX-License-Identifier: MIT
#include "board/area_prune.h"

#include "board/act_journal.h"

#include <optional>
#include <set>

#include "list/continuation_line.h"
#include "list/list_file.h"
#include "list/list_result.h"
#include "list/list_write.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Lines are written back as they were read, however long (up to what a save keeps of
// another program's lines).
constexpr std::size_t kLineRoom = 65536;

enum class Read { kRead, kMissing, kTooLong, kFailed };

// The list file's lines, as in the file.
Read ReadLines(Program& program, const FilePath& path, std::vector<std::string>& lines, std::int16_t& status) {
  TextReader reader;
  status = reader.Open(program.files, path);
  if (status == dos::kFileNotFound) return Read::kMissing;
  if (status != dos::kOk) return Read::kFailed;
  std::string line;
  do {
    if (lines.size() == static_cast<std::size_t>(kMaxLines)) return Read::kTooLong;
    reader.ReadLine(line, kLineRoom);
    if ((status = reader.Status()) != dos::kOk) return Read::kFailed;
    lines.push_back(line);
  } while (!reader.Eof());
  status = reader.Status();
  return status == dos::kOk ? Read::kRead : Read::kFailed;
}

// Whether an entry's file is gone: no file of the directory takes its name. A name the
// directory holds but whose file could not be looked at is not gone.
class GoneFiles {
 public:
  explicit GoneFiles(const DirectoryTable& table) : table_(table) {}
  bool Gone(std::string_view line) {
    const std::string_view name = NameField(line);
    if (table_.Find(name)) return false;
    // The names as read, only for an entry not found: a second pass over the directory.
    if (!names_upper_) {
      names_upper_.emplace();
      for (const std::string& on_disk : table_.Names()) names_upper_->insert(UpperCase(on_disk));
    }
    return names_upper_->count(UpperCase(name)) == 0;
  }

 private:
  const DirectoryTable& table_;
  std::optional<std::set<std::string>> names_upper_;
};

}  // namespace

AreaPrune PruneMissing(Program& program, const std::string& dir, bool dry_run) {
  AreaPrune result;
  program.CurrentDir = dir;
  const FilePath path = ListFileOf(program, dir);
  if (const std::int16_t link = CheckListLink(program.files, path); link == dos::kForeignLink || link == dos::kDanglingLink) {
    result.error = "the list file is " + DosReasonText(link) + "; nothing taken out";
    return result;
  }
  std::vector<std::string> lines;
  std::int16_t status = dos::kOk;
  switch (ReadLines(program, path, lines, status)) {
    case Read::kRead: break;
    case Read::kMissing: result.ok = true; return result;
    case Read::kTooLong: result.error = "the list file has more than 512 lines; it is as it was"; return result;
    case Read::kFailed:
      result.error = status == dos::kPathNotFound
                         ? "the directory cannot be read: " +
                               ListFailure(ListResult::Failure::kNotOpened, status, dir).cause + "; nothing taken out"
                         : "the list file cannot be read: " + DosReasonText(status);
      return result;
  }
  // The directory is read after the list: an upload processor puts a file in place
  // before it lists it, so every line read has its file in the directory read.
  DirectoryTable table;
  if (const std::int16_t dir_status = table.Read(program.files, dir); dir_status != dos::kOk) {
    result.error = "the directory cannot be read: " +
                   ListFailure(ListResult::Failure::kNotOpened, dir_status, dir).cause + "; nothing taken out";
    return result;
  }

  GoneFiles gone(table);
  std::vector<bool> taken_out(lines.size(), false);
  bool removing = false;  // the continuation lines of an entry taken out go with it
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool entry = !IsNonFileLine(line);
    if (entry) removing = gone.Gone(line);
    if (removing && (entry || IsContinuationLine(line))) {
      result.removed.push_back(PrunedLine{static_cast<int>(i + 1), line});
      taken_out[i] = true;
      if (entry) ++result.entries;
      continue;
    }
    removing = false;
  }
  if (dry_run || result.removed.empty()) {
    result.ok = true;
    return result;
  }
  // The list as read is the base: what another program wrote since is kept.
  std::vector<MergeLine> kept;
  program.LoadedList.Path = path.Text();
  program.LoadedList.Lines.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    program.LoadedList.Lines.push_back(HeldForm(lines[i]));
    if (!taken_out[i]) kept.push_back(MergeLine{program.LoadedList.Lines.back(), lines[i]});
  }
  ActJournal journal(program, "prune", dir);
  journal.act().lists = RemovedRuns(dir, lines, taken_out);
  for (const PrunedLine& line : result.removed) {
    if (!IsNonFileLine(line.text)) journal.act().names.emplace_back(NameField(line.text));
  }
  journal.Begin();
  const ListWrite write = WriteListFile(program, path, kept);
  if (write.status == dos::kOk && !write.clashed) journal.Done();
  if (write.status != dos::kOk) {
    result.error = write.clashed ? "another program changed the same lines meanwhile, and no rescue file could be made (" +
                                       DosReasonText(write.status) + "); the list is as it left it"
                                 : "the list file could not be written (" + DosReasonText(write.status) +
                                       "); it is as it was";
    return result;
  }
  if (write.clashed) {
    result.rescue_path = write.rescue_path;
    result.error = "another program changed the same lines meanwhile; the list is as it left it, and the pruned list "
                   "went to " + write.rescue_path;
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace quaylot
