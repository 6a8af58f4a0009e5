// SPDX-License-Identifier: MIT
#include "board/act_journal.h"

#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_result.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "platform/journal_file.h"

namespace quaylot {

namespace {
// Every this many acts of a run, the journal is looked at for a cut.
constexpr std::int32_t kCutCheckEvery = 1000;
// No act's line is shorter than this (its id, time, user, host, area and act alone take
// more), so a journal smaller than twice the acts kept times this needs no cut and is not
// read: the first act of every run would otherwise read the whole journal.
constexpr std::int64_t kShortestActBytes = 100;
}  // namespace

std::vector<std::string> ListTexts(const Program& program) {
  std::vector<std::string> texts;
  for (std::int16_t i = 1; i <= program.ListView.LineCount && i <= kMaxLines; ++i) {
    const std::string line = FetchLine(program, i);
    if (line == kRemovedEntry) continue;
    texts.push_back(SavedForm(line, program.EntryInfo.NoFile[static_cast<std::size_t>(i)]));
  }
  return texts;
}

std::size_t ListTextIndex(const Program& program, std::int16_t n) {
  std::size_t index = 0;
  for (std::int16_t i = 1; i < n && i <= program.ListView.LineCount && i <= kMaxLines; ++i) {
    if (FetchLine(program, i) != kRemovedEntry) ++index;
  }
  return index;
}

JournalHunk DiffHunk(std::string_view dir, const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  JournalHunk hunk;
  hunk.dir = std::string(dir);
  hunk.line = static_cast<int>(head) + 1;
  hunk.before.assign(before.begin() + static_cast<std::ptrdiff_t>(head),
                     before.end() - static_cast<std::ptrdiff_t>(tail));
  hunk.after.assign(after.begin() + static_cast<std::ptrdiff_t>(head), after.end() - static_cast<std::ptrdiff_t>(tail));
  if (head > 0) hunk.above = before[head - 1];
  if (tail > 0) hunk.below = before[before.size() - tail];
  return hunk;
}

std::vector<JournalHunk> RemovedRuns(std::string_view dir, const std::vector<std::string>& lines,
                                     const std::vector<bool>& removed) {
  std::vector<JournalHunk> hunks;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size();) {
    if (!removed[i]) {
      ++kept;
      ++i;
      continue;
    }
    JournalHunk hunk;
    hunk.dir = std::string(dir);
    // Where the run stands in the list as the act leaves it: the undo goes from the
    // last run up, each found where the runs above it are still taken out.
    hunk.line = static_cast<int>(kept) + 1;
    if (i > 0) hunk.above = lines[i - 1];
    while (i < lines.size() && removed[i]) hunk.before.push_back(lines[i++]);
    if (i < lines.size()) hunk.below = lines[i];
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

bool NoteFileState(Program& program, const FilePath& path, JournalFile& file) {
  std::int16_t status = dos::kOk;
  const std::optional<FoundFile> found = FindFile(program.files, path, status);
  if (!found) return false;
  file.size = found->size;
  file.time_ns = found->time.nanoseconds_since_epoch;
  return true;
}

JournalFile FileGoing(Program& program, JournalFile::How how, const FilePath& from, const FilePath& to) {
  JournalFile file;
  file.how = how;
  file.from = from.Text();
  file.to = to.Text();
  NoteFileState(program, from, file);
  return file;
}

ActJournal::ActJournal(Program& program, std::string_view act, std::string_view area) : program_(program) {
  act_.act = std::string(act);
  act_.area = std::string(area);
}

ActJournal::~ActJournal() { Mark(true); }

bool ActJournal::Begin() {
  act_.id = NewActId();
  act_.time = UtcTimeText(program_.files.Now());
  act_.user = JournalUser();
  act_.host = JournalHost();
  begun_ = true;
  const std::int16_t status = AppendJournal(EncodeAct(act_) + "\n", true);
  if (status != dos::kOk) {
    Trouble(status);
    begun_ = false;
    return false;
  }
  if (program_.JournalActsWritten++ % kCutCheckEvery == 0) {
    const std::size_t keep = static_cast<std::size_t>(program_.Settings.JournalKeep > 0 ? program_.Settings.JournalKeep : 1);
    CutJournalFile([keep](std::string_view text) { return CutJournal(text, keep); },
                   2 * static_cast<std::int64_t>(keep) * kShortestActBytes);
  }
  return true;
}

void ActJournal::Done() { Mark(false); }
void ActJournal::Failed() { Mark(true); }

void ActJournal::Mark(bool failed) {
  if (!begun_) return;
  begun_ = false;
  // Not flushed: the act's own line is, before the act. A mark that a power cut takes
  // leaves the act shown as cut short, which U and `quaylot undo` take back just as well.
  const std::int16_t status = AppendJournal(EncodeDone(act_.id, failed) + "\n", false);
  if (status != dos::kOk) Trouble(status);
}

void ActJournal::Record() {
  if (act_.files.empty()) {
    bool changed = false;
    for (const JournalHunk& hunk : act_.lists) changed = changed || hunk.before != hunk.after;
    if (!changed) return;
  }
  if (Begin()) Done();
}

void ActJournal::Trouble(std::int16_t status) {
  if (program_.JournalFailed) return;
  program_.JournalFailed = true;
  program_.JournalNotice = "WARNING! The journal cannot be written (" + DosReasonText(status) + "); no undo for this run....";
}

JournalHunk OpenListHunk(const Program& program, std::int16_t n, const std::vector<std::string>& lines,
                         std::int16_t count) {
  const std::vector<std::string> before = ListTexts(program);
  std::vector<std::string> after = before;
  const auto at = static_cast<std::ptrdiff_t>(ListTextIndex(program, n));
  const auto size = static_cast<std::ptrdiff_t>(after.size());
  if (at < size) after.erase(after.begin() + at, after.begin() + std::min<std::ptrdiff_t>(size, at + count));
  after.insert(after.begin() + std::min(at, static_cast<std::ptrdiff_t>(after.size())), lines.begin(), lines.end());
  return DiffHunk(program.CurrentDir.str(), before, after);
}

JournalHunk AppendedHunk(std::string_view dir, const std::vector<std::string>& lines) {
  JournalHunk hunk;
  hunk.dir = std::string(dir);
  hunk.after = lines;
  hunk.appended = true;
  return hunk;
}

void JournalListChange(Program& program, std::string_view act, const std::vector<std::string>& before,
                       std::vector<std::string> names) {
  ActJournal journal(program, act, program.CurrentDir.str());
  journal.act().names = std::move(names);
  journal.act().lists.push_back(DiffHunk(program.CurrentDir.str(), before, ListTexts(program)));
  journal.Record();
}

}  // namespace quaylot
