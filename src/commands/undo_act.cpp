// SPDX-License-Identifier: MIT
#include "commands/undo_act.h"

#include <algorithm>
#include <optional>

#include "board/act_journal.h"
#include "list/copy_file.h"
#include "list/list_file.h"
#include "list/list_merge.h"
#include "list/list_result.h"
#include "list/list_write.h"
#include "platform/files.h"
#include "platform/journal_file.h"
#include "platform/trash_can.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Lines are compared as a list shows them: trailing blanks, which the saver's widths add
// or leave out, are no difference.
std::string Key(std::string_view line) { return TrimTrailingBlanks(line.substr(0, kLineRoom)); }

bool SameLines(const std::vector<std::string>& texts, std::size_t at, const std::vector<std::string>& lines) {
  if (at + lines.size() > texts.size()) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Key(texts[at + i]) != Key(lines[i])) return false;
  }
  return true;
}

// Whether `lines` stand at `at` with the hunk's neighbours around them.
bool FitsAt(const std::vector<std::string>& texts, std::size_t at, const std::vector<std::string>& lines,
            const JournalHunk& hunk, bool open_end) {
  if (!SameLines(texts, at, lines)) return false;
  const std::size_t end = at + lines.size();
  if (hunk.above ? at == 0 || Key(texts[at - 1]) != Key(*hunk.above) : at != 0) return false;
  if (hunk.below) return end < texts.size() && Key(texts[end]) == Key(*hunk.below);
  return open_end || end == texts.size();
}

// The place nearest the hunk's old line where `lines` fit. With `open_end`, lines that
// stood at the end of the list may have others after them now.
std::optional<std::size_t> Find(const std::vector<std::string>& texts, const std::vector<std::string>& lines,
                                const JournalHunk& hunk, bool open_end = false) {
  if (hunk.appended) {
    for (std::size_t at = texts.size() + 1; at-- > 0;) {
      if (!lines.empty() && SameLines(texts, at, lines)) return at;
    }
    return std::nullopt;
  }
  std::optional<std::size_t> best;
  const std::size_t wanted = static_cast<std::size_t>(hunk.line - 1);
  for (std::size_t at = 0; at <= texts.size(); ++at) {
    if (!FitsAt(texts, at, lines, hunk, open_end)) continue;
    const auto distance = [wanted](std::size_t a) { return a > wanted ? a - wanted : wanted - a; };
    if (!best || distance(at) < distance(*best)) best = at;
  }
  return best;
}

// A list read as its file holds it: lines as written, nothing padded.
struct ListText {
  FilePath path;
  bool exists = false;
  std::vector<std::string> lines;  // as the merge reads them: an empty file is one empty line
  bool empty = false;              // the file holds nothing: a list of no lines
};

std::int16_t ReadListText(Program& program, const std::string& dir, ListText& list) {
  list.path = ListFileOf(program, dir);
  TextReader reader;
  const std::int16_t status = reader.OpenList(program.files, list.path);
  if (status == dos::kFileNotFound) return dos::kOk;
  if (status != dos::kOk) return status;
  list.exists = true;
  std::string line;
  do {
    if (list.lines.size() > 2 * static_cast<std::size_t>(kMaxLines)) return dos::kAccessDenied;
    if (!reader.ReadLine(line, 65536) && reader.Status() != dos::kOk) return reader.Status();
    list.lines.push_back(line);
  } while (!reader.Eof());
  reader.Close();
  std::int16_t found_status = dos::kOk;
  const std::optional<FoundFile> found = FindFile(program.files, list.path, found_status);
  list.empty = list.lines.size() == 1 && list.lines[0].empty() && found && found->size == 0;
  return dos::kOk;
}

// What an undo does to one list: the list as read, and as the act's lines put back
// make it (each hunk of the act found in turn, the last first).
struct ListPlan {
  std::string dir;
  ListText list;
  std::vector<std::string> lines;
  bool changes = false;
};

std::string ListName(const ListPlan& plan) { return plan.list.path.name; }


bool SameState(Program& program, const FilePath& path, const JournalFile& file) {
  JournalFile now;
  if (!NoteFileState(program, path, now)) return false;
  return now.size == file.size && now.time_ns == file.time_ns;
}

bool Exists(Program& program, const FilePath& path) {
  std::int16_t status = dos::kOk;
  return FindFile(program.files, path, status).has_value();
}

std::string NameOf(const std::string& path_text) { return FilePath::Path(path_text).name; }

// Whether the file can come back; the reason when not. A file already back where it
// was (an undo cut short after its move) needs nothing.
std::string FileBlock(Program& program, const JournalAct& act, const JournalFile& file, bool& needed) {
  needed = false;
  const FilePath from = FilePath::Path(file.from);
  const FilePath to = FilePath::Path(file.to);
  // Every act takes its files from its own area, and a copy keeps the name: a journal
  // edited to say otherwise moves or deletes nothing else.
  if (UpperCase(from.dir) != UpperCase(act.area)) return NameOf(file.from) + " is not of this area";
  if (file.how == JournalFile::How::kCopy && UpperCase(to.name) != UpperCase(from.name)) {
    return "the copy " + file.to + " has another name";
  }
  switch (file.how) {
    case JournalFile::How::kDelete:
      return {};
    case JournalFile::How::kCopy:
      if (!Exists(program, to)) return {};
      if (!SameState(program, to, file)) return "the copy " + file.to + " changed since";
      needed = true;
      return {};
    case JournalFile::How::kMove:
    case JournalFile::How::kTrash:
      if (!Exists(program, to)) {
        if (Exists(program, from) && SameState(program, from, file)) return {};
        return NameOf(file.from) + " is no longer in " + (file.how == JournalFile::How::kTrash ? "the trash" : to.dir);
      }
      if (!SameState(program, to, file)) return NameOf(file.to) + " in " + to.dir + " changed since";
      if (Exists(program, from)) return "another " + NameOf(file.from) + " is in " + from.dir;
      needed = true;
      return {};
  }
  return {};
}

// Puts the file back where the act found it; a copy the act made goes.
std::int16_t MoveBack(Program& program, const JournalFile& file) {
  const FilePath from = FilePath::Path(file.from);
  const FilePath to = FilePath::Path(file.to);
  if (file.how == JournalFile::How::kTrash) return RestoreFromTrash(program.files, file.to, file.info, from);
  if (file.how == JournalFile::How::kCopy) return DeleteFile(program.files, to);
  std::int16_t status = RenameFile(program.files, to, from);
  if (status != dos::kNotSameDevice) return status;
  // Across file systems: a copy, checked whole, then the moved file goes.
  CopyFile(program, to, from);
  if (!program.CopyOk) return dos::kWriteFault;
  return DeleteFile(program.files, to);
}

JournalFile Inverse(const JournalFile& file) {
  JournalFile inverse = file;
  if (file.how == JournalFile::How::kMove || file.how == JournalFile::How::kTrash) {
    inverse.how = JournalFile::How::kMove;
    std::swap(inverse.from, inverse.to);
  } else if (file.how == JournalFile::How::kCopy) {
    inverse.how = JournalFile::How::kDelete;
    inverse.from = file.to;
    inverse.to.clear();
  }
  return inverse;
}

std::vector<MergeLine> Merged(const std::vector<std::string>& lines) {
  std::vector<MergeLine> merged;
  merged.reserve(lines.size());
  for (const std::string& line : lines) merged.push_back(MergeLine{HeldForm(line), line});
  return merged;
}

// The list with the act's lines put back, written under the list's locks and merged
// with what the file holds by then.
ListWrite WriteBack(Program& program, const ListPlan& plan) {
  program.LoadedList.Path = plan.list.path.Text();
  program.LoadedList.Lines.clear();
  for (const std::string& line : plan.list.lines) program.LoadedList.Lines.push_back(HeldForm(line));
  return WriteListFile(program, plan.list.path, Merged(plan.lines));
}

// Puts the hunk's lines back into `plan`; false when the list no longer holds the
// act's lines nor its old ones.
bool PutBack(const JournalHunk& hunk, ListPlan& plan) {
  std::optional<std::size_t> at = Find(plan.lines, hunk.after, hunk);
  // A list loaded empty holds one blank line, which a save then writes: it is still the
  // empty list an act left.
  if (!at && plan.lines.size() == 1 && Key(plan.lines[0]).empty() && Find({}, hunk.after, hunk)) {
    plan.lines.clear();
    at = 0;
  }
  if (!at && !hunk.appended) {
    // Lines the act added that are gone, or lines it took out that are back: nothing
    // to do there.
    if (Find(plan.lines, hunk.before, hunk)) return true;
    // An upload appended behind lines that ended the list is the most common change on
    // a live board. Anything else changed the lines since.
    at = Find(plan.lines, hunk.after, hunk, true);
    if (!at) return Find(plan.lines, hunk.before, hunk, true).has_value();
  }
  if (!at) return true;  // appended lines that are gone already
  const auto from = plan.lines.begin() + static_cast<std::ptrdiff_t>(*at);
  plan.lines.erase(from, from + static_cast<std::ptrdiff_t>(hunk.after.size()));
  plan.lines.insert(plan.lines.begin() + static_cast<std::ptrdiff_t>(*at), hunk.before.begin(), hunk.before.end());
  plan.changes = true;
  return true;
}

}  // namespace

std::vector<JournalEntry> LoadJournal(std::int16_t& status) {
  std::string text;
  status = ReadJournalText(text);
  if (status != dos::kOk) return {};
  return ReadJournal(text);
}

UndoOutcome UndoAct(Program& program, const JournalEntry& entry, bool dry_run) {
  UndoOutcome outcome;
  const JournalAct& act = entry.act;
  if (entry.failed) {
    outcome.reason = "it changed nothing";
    return outcome;
  }
  if (entry.undone || act.act == "undo") {
    outcome.reason = "it is undone already";
    return outcome;
  }

  // Everything is looked at before anything changes.
  std::vector<const JournalFile*> moves;
  for (const JournalFile& file : act.files) {
    bool needed = false;
    if (std::string block = FileBlock(program, act, file, needed); !block.empty()) {
      outcome.reason = std::move(block);
      return outcome;
    }
    if (needed) moves.push_back(&file);
    if (file.how == JournalFile::How::kDelete) outcome.notes.push_back(NameOf(file.from) + " was deleted: only its line comes back");
  }
  std::vector<ListPlan> plans;
  for (auto hunk = act.lists.rbegin(); hunk != act.lists.rend(); ++hunk) {
    auto plan = std::find_if(plans.begin(), plans.end(), [&](const ListPlan& p) { return UpperCase(p.dir) == UpperCase(hunk->dir); });
    if (plan == plans.end()) {
      ListPlan fresh;
      fresh.dir = hunk->dir;
      if (const std::int16_t status = ReadListText(program, hunk->dir, fresh.list); status != dos::kOk) {
        outcome.reason = ListFileOf(program, hunk->dir).Text() + " cannot be read: " + DosReasonText(status);
        return outcome;
      }
      if (!fresh.list.empty) fresh.lines = fresh.list.lines;
      plans.push_back(std::move(fresh));
      plan = plans.end() - 1;
    }
    if (!PutBack(*hunk, *plan)) {
      outcome.reason = "the lines of " + ListName(*plan) + " changed since";
      return outcome;
    }
  }
  if (dry_run) {
    outcome.undone = true;
    return outcome;
  }

  ActJournal journal(program, "undo", act.area);
  journal.act().undoes = act.id;
  journal.act().names = act.names;
  for (const JournalFile* file : moves) journal.act().files.push_back(Inverse(*file));
  for (auto hunk = act.lists.rbegin(); hunk != act.lists.rend(); ++hunk) {
    JournalHunk inverse = *hunk;
    std::swap(inverse.before, inverse.after);
    journal.act().lists.push_back(std::move(inverse));
  }
  journal.Begin();
  bool changed = false;
  for (const JournalFile* file : moves) {
    if (const std::int16_t status = MoveBack(program, *file); status != dos::kOk) {
      outcome.reason = NameOf(file->from) + " cannot come back: " + DosReasonText(status);
      // The files that came back stay back; the act is left as not undone.
      if (!changed) journal.Failed();
      return outcome;
    }
    changed = true;
  }
  for (const ListPlan& plan : plans) {
    if (!plan.changes) continue;
    const ListWrite write = WriteBack(program, plan);
    if (write.status != dos::kOk) {
      outcome.reason = ListName(plan) + " not written: " + DosReasonText(write.status);
      return outcome;
    }
    if (write.clashed) outcome.rescue_path = write.rescue_path;
  }
  journal.Done();
  outcome.undone = true;
  return outcome;
}

}  // namespace quaylot
