// SPDX-License-Identifier: MIT
#include "race/quaylot_pane.h"

#include <stdexcept>
#include <thread>

#include "support/demo_board.h"
#include "text/text.h"

namespace quaylot::race {
namespace {

using testing::Tmux;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFewestLines = 4;
constexpr std::size_t kMostLines = 10;
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kScreenWait = std::chrono::seconds(10);
// A save may wait two seconds for another program's lock, and a notice stands for one;
// on a shared file system a write that meets another node's unflushed write waits about
// 31 s first (MooseFS: tools/cluster/FINDINGS.md).
constexpr auto kSaveWait = std::chrono::seconds(60);
// A notice that stands longer than this waits for a key (the next key the suite sends
// takes it away); a file menu that stands this long after a notice went stays open.
constexpr auto kSettled = std::chrono::milliseconds(1500);
constexpr int kMostRetries = 5;

constexpr int kFirstListRow = 7;  // 1-based rows of the list window
constexpr int kLastListRow = 21;

bool OnDirectoryMenu(const Tmux::Rows& rows) { return rows[4].rfind("ACTIVE Directories", 0) == 0; }
bool OnFileMenu(const Tmux::Rows& rows) { return rows[1].rfind("ListFile Name:", 0) == 0; }
// The prompt rows, 24 and 25, when they hold a notice or a question.
std::string Notice(const Tmux::Rows& rows) {
  const std::string text = TrimTrailingBlanks(rows[23]) + " | " + TrimTrailingBlanks(rows[24]);
  return text.find("ABORTING!") != std::string::npos || text.find("WARNING!") != std::string::npos ? text : "";
}

std::vector<std::string> Keys(std::size_t count, const std::string& key) {
  return std::vector<std::string>(count, key);
}

// Whether the list window shows the lines `span` of `expected` (a region and its markers) whole.
bool ShowsRegion(const Tmux::Rows& rows, const std::vector<std::string>& expected, const RegionSpan& span) {
  for (int row = kFirstListRow; row <= kLastListRow; ++row) {
    if (TrimTrailingBlanks(rows[static_cast<std::size_t>(row - 1)]) != expected[span.begin]) continue;
    for (std::size_t i = span.begin + 1; i <= span.end; ++i) {
      const int at = row + static_cast<int>(i - span.begin);
      if (at > kLastListRow || TrimTrailingBlanks(rows[static_cast<std::size_t>(at - 1)]) != expected[i]) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

const char* KindName(Change::Kind kind) {
  switch (kind) {
    case Change::Kind::kAlter:
      return "Alter";
    case Change::Kind::kInsert:
      return "Ins";
    case Change::Kind::kDelete:
      return "Del";
    case Change::Kind::kMove:
      return "Move";
  }
  return "?";
}

Change PlanChange(const std::vector<std::string>& region, const std::string& token, std::mt19937_64& random) {
  std::vector<Change::Kind> kinds = {Change::Kind::kAlter, Change::Kind::kAlter, Change::Kind::kMove};
  if (region.size() < kMostLines) kinds.push_back(Change::Kind::kInsert);
  if (region.size() > kFewestLines) kinds.push_back(Change::Kind::kDelete);
  Change change;
  change.kind = kinds[random() % kinds.size()];
  const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  switch (change.kind) {
    case Change::Kind::kAlter: {
      change.index = pick(region.size());
      const std::string name = EntryName(region[change.index]);
      change.line = name.empty() ? TextLine(token) : EntryLine(name, token);
      break;
    }
    case Change::Kind::kInsert:
      change.index = pick(region.size() + 1);
      change.line = TextLine(token);
      break;
    case Change::Kind::kDelete:
      change.index = pick(region.size());
      break;
    case Change::Kind::kMove:
      // Where it goes once it is out of the region (region.size() - 1 lines): anywhere
      // but back where it was.
      change.index = pick(region.size());
      change.to = pick(region.size() - 1);
      if (change.to >= change.index) ++change.to;
      break;
  }
  return change;
}

std::vector<std::string> Applied(std::vector<std::string> region, const Change& change) {
  const auto at = [&region](std::size_t index) { return region.begin() + static_cast<std::ptrdiff_t>(index); };
  switch (change.kind) {
    case Change::Kind::kAlter:
      region[change.index] = change.line;
      break;
    case Change::Kind::kInsert:
      region.insert(at(change.index), change.line);
      break;
    case Change::Kind::kDelete:
      region.erase(at(change.index));
      break;
    case Change::Kind::kMove: {
      const std::string line = region[change.index];
      region.erase(at(change.index));
      region.insert(at(change.to), line);
      break;
    }
  }
  return region;
}

QuaylotPane::QuaylotPane(const Setup& setup) : setup_(setup) {
  Tmux::Options options;
  options.cwd = setup.root;  // QLT.DAT is found in the working directory
  options.env = {{"QUAYLOT_DRIVE_C", setup.root}, {"XDG_STATE_HOME", setup.state}, {"XDG_CONFIG_HOME", setup.config}};
  options.unset_env = {"QUAYLOT", "COMSPEC"};
  const std::string command = (setup.prefix.empty() ? "" : setup.prefix + " ") + testing::ShellQuote(setup.binary);
  tmux_ = std::make_unique<Tmux>(command, options);
  if (!tmux_->WaitFor(OnDirectoryMenu, kScreenWait)) Fail("shows no directory menu");
}

void QuaylotPane::Fail(const std::string& what) const {
  throw std::runtime_error("quaylot " + setup_.owner + " " + what + "\n" + tmux_->Dump());
}

void QuaylotPane::OpenArea() {
  const auto opened = [](const Tmux::Rows& rows) { return OnFileMenu(rows) && testing::LineCounter(rows) == "1"; };
  // A notice that waits for a key on the directory menu may take the first Enter.
  for (int attempt = 0; attempt < 3; ++attempt) {
    tmux_->SendKeys({"Enter"});
    if (tmux_->WaitFor(opened, std::chrono::seconds(3))) return;
    if (!OnDirectoryMenu(tmux_->Capture())) break;
  }
  Fail("does not open the area");
}

void QuaylotPane::Apply(const Change& change, const std::vector<std::string>& before) {
  const std::optional<RegionSpan> span = FindRegion(before, setup_.owner);
  if (!span) Fail("has no region in the list");
  const std::vector<std::string> region = RegionLines(before, *span);
  // 1-based list lines: down to two lines below the region, so that the window shows
  // it whole, then up to the line.
  const std::size_t first = span->begin + 2;
  const std::size_t below = span->end + 3;
  const std::size_t line = first + change.index;
  std::vector<std::string> keys = Keys(below - 1, "Down");
  const std::vector<std::string> up = Keys(below - line, "Up");
  keys.insert(keys.end(), up.begin(), up.end());
  std::string typed;
  std::size_t cursor = line;  // where the cursor stands after the change
  switch (change.kind) {
    case Change::Kind::kAlter: {
      // The field holds the description of an entry (from column 14), else the whole line.
      const std::string& old = region[change.index];
      const std::size_t field = EntryName(old).empty() ? old.size() : old.size() - 13;
      keys.push_back("a");
      const std::vector<std::string> deletes = Keys(field, "DC");
      keys.insert(keys.end(), deletes.begin(), deletes.end());
      typed = EntryName(old).empty() ? change.line : change.line.substr(13);
      cursor = line + 1;
      break;
    }
    case Change::Kind::kInsert:
      keys.insert(keys.end(), {"IC", "a"});
      typed = change.line;
      cursor = line + 1;
      break;
    case Change::Kind::kDelete:
      keys.push_back("DC");
      break;
    case Change::Kind::kMove: {
      keys.push_back("m");
      const std::vector<std::string> moves =
          change.to > change.index ? Keys(change.to - change.index, "Down") : Keys(change.index - change.to, "Up");
      keys.insert(keys.end(), moves.begin(), moves.end());
      keys.push_back("Enter");
      cursor = first + change.to;
      break;
    }
  }
  tmux_->SendKeys(keys);
  if (!typed.empty()) {
    tmux_->SendText(typed);
    tmux_->SendKeys({"Enter"});
  }

  std::vector<std::string> expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(span->begin) + 1);
  const std::vector<std::string> changed = Applied(region, change);
  expected.insert(expected.end(), changed.begin(), changed.end());
  expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(span->end), before.end());
  const RegionSpan after{span->begin, span->begin + changed.size() + 1};
  const std::string counter = std::to_string(cursor);
  const bool shown = tmux_->WaitFor(
      [&](const Tmux::Rows& rows) {
        if (testing::LineCounter(rows) != counter) return false;
        for (const std::string& row : rows) {
          if (row.find("<TEXT EDIT MODE>") != std::string::npos) return false;
        }
        return ShowsRegion(rows, expected, after);
      },
      kScreenWait);
  if (!shown) Fail(std::string("does not show its ") + KindName(change.kind) + " of line " + std::to_string(line));
}

void QuaylotPane::SendEsc() { tmux_->SendKeys({"Escape"}); }

SaveOutcome QuaylotPane::AwaitSaved() {
  SaveOutcome outcome;
  const Clock::time_point deadline = Clock::now() + kSaveWait;
  std::string standing;  // the notice on the prompt rows now
  Clock::time_point standing_since = Clock::now();
  bool noticed = false;  // a notice came since the last Esc
  const auto again = [&] {
    if (++outcome.retries > kMostRetries) Fail("cannot save its list");
    standing.clear();
    standing_since = Clock::now();
    noticed = false;
    tmux_->SendKeys({"Escape"});
  };
  for (;;) {
    const Tmux::Rows rows = tmux_->Capture();
    const std::string notice = Notice(rows);
    const Clock::time_point now = Clock::now();
    if (notice != standing) {
      standing = notice;
      standing_since = now;
      if (!notice.empty()) {
        noticed = true;
        outcome.notices.push_back(notice);
        if (notice.find("went to:") != std::string::npos) outcome.named.push_back(TrimTrailingBlanks(rows[24]));
      }
    }
    const bool settled = now - standing_since >= kSettled;
    if (OnDirectoryMenu(rows) && (standing.empty() || settled)) return outcome;
    if (OnFileMenu(rows)) {
      // After a save that failed, Esc first asks whether to leave without saving: no,
      // and Esc again tries the save.
      if (standing.find("Leave without saving?") != std::string::npos) {
        tmux_->SendKeys({"n"});
        if (!tmux_->WaitFor([](const Tmux::Rows& now_rows) { return Notice(now_rows).empty(); }, kScreenWait)) {
          Fail("keeps asking whether to leave");
        }
        again();
        continue;
      }
      // The save did not go through and the list is still open (an Esc on the
      // directory menu would quit, hence the wait before it).
      if (settled && noticed) {
        again();
        continue;
      }
    }
    if (now >= deadline) Fail("does not end its save");
    std::this_thread::sleep_for(kPoll);
  }
}

int QuaylotPane::Quit() {
  tmux_->SendKeys({"q"});
  const std::optional<int> status = tmux_->WaitForExit(kScreenWait);
  if (!status) Fail("does not end on Q");
  return *status;
}

}  // namespace quaylot::race
