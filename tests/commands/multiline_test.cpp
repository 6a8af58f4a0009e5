// SPDX-License-Identifier: MIT
// MULTILINE: Sell, Hurl and Erase take an entry's continuation lines with it, and move
// mode carries them along; without it only the entry's line goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/erase_clean.h"
#include "commands/move_mode.h"
#include "commands/sell_hurl.h"
#include "file_menu_fixture.h"
#include "list/list_file.h"

namespace quaylot {
namespace {

using testing::Entry;

const std::string kFoo = Entry("FOO.ZIP", "the foo file");
const std::string kMoreFoo = "             | more about foo";
const std::string kTabbed = "\t+ and a tab";
const std::string kBar = Entry("BAR.ZIP", "the bar file");
const std::string kMoreBar = "  bar continued";
const std::string kRule = "-----";

std::string Wide(std::string line, std::size_t width = 79) {
  line.resize(std::max(width, line.size()), ' ');
  return line;
}

class MultiLineTest : public testing::FileMenuTest {
 protected:
  void OpenArea(bool multiline) {
    board.WriteConfig({"a", "b"}, "sale", multiline ? "MULTILINE\r\n" : "");
    board.WriteList("a", {" Area A", kFoo, kMoreFoo, kTabbed, kBar, kMoreBar, "", kRule});
    board.WriteFile("a/FOO.ZIP", 100);
    board.WriteFile("a/BAR.ZIP", 200);
    Open("a");
  }
  // The saved list's lines without the blanks the saver pads them with.
  std::vector<std::string> Saved(const std::string& dir) const {
    std::vector<std::string> lines = board.ReadLines(dir + "/FILES.BBS");
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }
  // Row `row` of the screen up to the size column.
  std::string ListRow(int row) const { return Row(row).substr(0, 4); }
};

// The entry's continuation lines go with it into the target list, as a save writes
// them; in the window they stay as placeholders with the entry's marker (nothing jumps),
// the highlight goes on past them, and the save drops them. Without MULTILINE only the
// entry's line goes.
TEST_F(MultiLineTest, SellAndHurlTakeTheContinuationLinesAlong) {
  struct Case {
    bool multiline;
    bool hurl;
    std::vector<std::string> target;
    std::vector<std::string> kept;
    int current_after;
  };
  const Case cases[] = {
      // First: once read, MULTILINE stays on for the run, as SOUND does.
      {false, false, {Wide(kFoo)}, {" Area A", kMoreFoo, kTabbed, kBar, kMoreBar, "", kRule}, 3},
      {true, false, {Wide(kFoo), Wide(kMoreFoo), Wide(kTabbed)}, {" Area A", kBar, kMoreBar, "", kRule}, 5},
      {true, true, {Wide(kFoo), Wide(kMoreFoo), Wide(kTabbed)}, {" Area A", kBar, kMoreBar, "", kRule}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.multiline ? "MULTILINE " : "") + (c.hurl ? "hurl" : "sell"));
    board.WriteList("sale", {});
    board.WriteList("b", {});
    OpenArea(c.multiline);
    GoTo(2);
    const auto done = c.hurl ? file_commands::HurlWork(program, board.DirText("b")) : file_commands::SellWork(program);
    ASSERT_TRUE(done.done()) << done.notice;
    ShowCommandOutcome(program, done);
    const int taken = c.multiline ? 3 : 1;
    for (int n = 2; n < 2 + taken; ++n) {
      EXPECT_EQ(Line(n), kRemovedEntry) << n;
      EXPECT_EQ(SizeText(n), std::string(c.hurl ? kHurled : kSold)) << n;
      EXPECT_EQ(ListRow(6 + n), "--- ") << n;
    }
    if (!c.multiline) {
      EXPECT_EQ(Line(3).substr(0, kMoreFoo.size()), kMoreFoo);
    }
    EXPECT_EQ(program.ListView.Current, c.current_after);
    EXPECT_EQ(board.ReadLines(std::string(c.hurl ? "b" : "sale") + "/FILES.BBS"), c.target);
    Leave();
    EXPECT_EQ(Saved("a"), c.kept);
  }
}

TEST_F(MultiLineTest, EraseRemovesTheContinuationLinesWithTheEntry) {
  OpenArea(true);
  GoTo(5);
  console.Key('y');
  EraseEntry(program);
  EXPECT_FALSE(board.Exists("a/BAR.ZIP"));
  EXPECT_EQ(Line(5), kRemovedEntry);
  EXPECT_EQ(Line(6), kRemovedEntry);
  EXPECT_EQ(SizeText(6), std::string(kErased));
  // The empty line after them is no continuation line: the highlight stops there.
  EXPECT_EQ(program.ListView.Current, 7);
  Leave();
  EXPECT_EQ(Saved("a"), (std::vector<std::string>{" Area A", kFoo, kMoreFoo, kTabbed, "", kRule}));
}

// Move mode lifts the continuation lines with the entry and drops them right below it,
// each with its EntryInfo; the only line that would be left in the list stays there.
TEST_F(MultiLineTest, MoveModeCarriesTheContinuationLines) {
  OpenArea(true);
  GoTo(2);
  const std::string foo_size = SizeText(2);
  console.Extended(scan::kEnd);
  console.Key(13);
  program.MenuState = Menu::kMoveMode;
  MoveLine(program);
  EXPECT_EQ(program.MenuState, Menu::kFiles);
  std::vector<std::string> lines;
  for (int n = 1; n <= program.ListView.LineCount; ++n) lines.push_back(Line(n).substr(0, Line(n).find_last_not_of(' ') + 1));
  EXPECT_EQ(lines, (std::vector<std::string>{" Area A", kBar, kMoreBar, "", kFoo, kMoreFoo, kTabbed, kRule}));
  EXPECT_EQ(program.ListView.Current, 5);
  EXPECT_EQ(SizeText(5), foo_size);
  EXPECT_EQ(SizeText(6), std::string(kNonFile));
  EXPECT_EQ(Row(11).substr(0, 7), "FOO.ZIP");
  EXPECT_EQ(Row(12).substr(0, kMoreFoo.size()), kMoreFoo);
  EXPECT_TRUE(program.ListChanged);

  // A list of an entry and its continuation line: the continuation line stays in the
  // list, and the drop puts the entry back above it.
  board.WriteList("b", {kFoo, kMoreFoo});
  board.WriteFile("b/FOO.ZIP", 100);
  Open("b");
  console.Key(13);
  program.MenuState = Menu::kMoveMode;
  MoveLine(program);
  EXPECT_EQ(program.ListView.LineCount, 2);
  EXPECT_EQ(Line(1).substr(0, kFoo.size()), kFoo);
  EXPECT_EQ(Line(2).substr(0, kMoreFoo.size()), kMoreFoo);
}

// A hang-up while the lines are held puts them all back before the save, as the drop
// does: nothing held is lost.
TEST_F(MultiLineTest, AHangUpWhileTheyAreHeldSavesThemToo) {
  OpenArea(true);
  GoTo(2);
  console.Extended(scan::kEnd);
  console.Key('x');
  console.OnKeyRead([&] {
    if (console.KeysRead() == 2 && program.MenuState == Menu::kMoveMode) {
      DropHeldLine(program);
      Leave();
    }
  });
  program.MenuState = Menu::kMoveMode;
  MoveLine(program);
  EXPECT_EQ(Saved("a"), (std::vector<std::string>{" Area A", kBar, kMoreBar, "", kFoo, kMoreFoo, kTabbed, kRule}));
}

}  // namespace
}  // namespace quaylot
