// SPDX-License-Identifier: MIT
// The race suite's Quaylot pane on the real binary: a change it makes is the change the
// list gets, a clash is seen on the prompt rows with the rescue file it names, and a save
// that does not go through is tried again.
#include "race/quaylot_pane.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "race/race_board.h"
#include "support/temp_dir.h"

namespace quaylot::race {
namespace {

using testing::TempDir;

QuaylotPane::Setup SetupIn(const TempDir& dir) {
  LayOutBoard(dir.Path("board"));
  dir.MakeDir("state");
  dir.MakeDir("config");
  return {kFirstQuaylot, dir.Path("board"), QUAYLOT_BINARY, "", dir.Path("state"), dir.Path("config")};
}

// A Quaylot on a fresh race board, on its directory menu.
class QuaylotPaneTest : public ::testing::Test {
 protected:
  QuaylotPaneTest() : pane_(SetupIn(dir_)), list_(ListPath(dir_.Path("board"))) {}

  std::vector<std::string> Lines() const { return ReadListLines(list_); }
  static std::vector<std::string> Region(const std::vector<std::string>& lines) {
    return RegionLines(lines, *FindRegion(lines, kFirstQuaylot));
  }

  TempDir dir_;
  QuaylotPane pane_;
  std::string list_;
};

// Each kind of change, made on the screen and saved, is what the list then holds.
TEST_F(QuaylotPaneTest, EachKindOfChangeIsSavedAsPlanned) {
  std::mt19937_64 random(7);
  std::set<Change::Kind> made;
  for (int i = 0; made.size() < 4 && i < 60; ++i) {
    const std::vector<std::string> before = Lines();
    const Change change = PlanChange(Region(before), "q1-00000" + std::to_string(i) + "-test", random);
    if (made.count(change.kind) != 0) continue;
    SCOPED_TRACE(KindName(change.kind));
    made.insert(change.kind);
    pane_.OpenArea();
    pane_.Apply(change, before);
    pane_.SendEsc();
    EXPECT_TRUE(pane_.AwaitSaved().notices.empty());
    EXPECT_EQ(Region(Lines()), Applied(Region(before), change));
  }
  EXPECT_EQ(made.size(), 4u);
  EXPECT_EQ(pane_.Quit(), 0);
}

// Another program changes the line Quaylot altered: the notice names the rescue file,
// which holds Quaylot's version, and the checks count a clash rescued, nothing undone.
TEST_F(QuaylotPaneTest, AClashIsSeenWithTheRescueFileItNames) {
  const std::vector<std::string> before = Lines();
  SaverCheck check(kFirstQuaylot, dir_.Path("state/quaylot"));
  pane_.OpenArea();
  Change change;
  change.kind = Change::Kind::kAlter;
  change.index = 2;
  change.line = EntryLine("A03.ZIP", "q1-000001-ours");
  pane_.Apply(change, before);

  std::vector<std::string> theirs = before;
  theirs[FindRegion(before, kFirstQuaylot)->begin + 3] = EntryLine("A03.ZIP", "changed by another program");
  std::string bytes;
  for (const std::string& line : theirs) bytes += line + "\r\n";
  dir_.Write("board/AREA/FILES.BBS", bytes);
  pane_.SendEsc();
  const SaveOutcome outcome = pane_.AwaitSaved();

  ASSERT_EQ(outcome.named.size(), 1u) << pane_.Dump();
  Findings findings;
  check.Check(Lines(), Applied(Region(before), change), outcome, findings);
  EXPECT_EQ(findings.clashes, 1);
  EXPECT_EQ(findings.rescued, 1);
  EXPECT_EQ(findings.rescue_faults, 0);
  EXPECT_EQ(findings.undone, 0);
  EXPECT_EQ(Lines(), theirs);
  EXPECT_EQ(pane_.Quit(), 0);
}

// A save that gives up on a lock held too long is tried again (Esc, no to leaving without
// saving, Esc) until it goes through.
TEST_F(QuaylotPaneTest, ASaveThatFindsTheListLockedIsTriedAgain) {
  const std::vector<std::string> before = Lines();
  pane_.OpenArea();
  std::mt19937_64 random(3);
  const Change change = PlanChange(Region(before), "q1-000001-lock", random);
  pane_.Apply(change, before);

  const int fd = open(list_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &whole), 0);
  pane_.SendEsc();
  std::future<SaveOutcome> saved = std::async(std::launch::async, [this] { return pane_.AwaitSaved(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pane_.Dump().find("locked by another program") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(fd);
  const SaveOutcome outcome = saved.get();

  EXPECT_GE(outcome.retries, 1);
  ASSERT_FALSE(outcome.notices.empty());
  EXPECT_NE(outcome.notices.front().find("locked by another program"), std::string::npos);
  EXPECT_EQ(Region(Lines()), Applied(Region(before), change));
  EXPECT_EQ(pane_.Quit(), 0);
}

}  // namespace
}  // namespace quaylot::race
