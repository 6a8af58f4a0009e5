// SPDX-License-Identifier: MIT
#include "commands/move_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/text.h"
#include "file_menu_fixture.h"
#include "list/list_file.h"

namespace quaylot {
namespace {

using testing::Entry;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

// Line n of the test lists is " Line n"; line 3 is the entry of a present file, so
// that a moved line shows whether its size and date travel with it.
std::string NumberedLine(int n) {
  if (n == 3) return Entry("FOO.ZIP", "the present file");
  return " Line " + std::to_string(n);
}

class MoveModeTest : public testing::FileMenuTest {
 protected:
  void OpenList(int lines) {
    board.WriteConfig({"a"});
    std::vector<std::string> list;
    for (int n = 1; n <= lines; ++n) list.push_back(NumberedLine(n));
    board.WriteList("a", list);
    board.WriteFile("a/FOO.ZIP", 1234);
    Open("a");
  }
  // The former number of each line: 0 for a blank line.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (int n = 1; n <= program.ListView.LineCount; ++n) {
      const std::string line = Line(n);
      if (line.rfind("FOO.ZIP", 0) == 0) {
        order.push_back(3);
      } else if (line.find_first_not_of(' ') == std::string::npos) {
        order.push_back(0);
      } else {
        order.push_back(std::stoi(line.substr(6)));
      }
    }
    return order;
  }
  // Runs the move mode as M on the file menu does, with `keys` queued: "v" Down, "^"
  // Up, "e" End, "h" Home, "n" PgDn; anything else as typed.
  void Move(const std::string& keys) {
    for (char key : keys) {
      switch (key) {
        case 'v':
          console.Extended(scan::kDown);
          break;
        case '^':
          console.Extended(scan::kUp);
          break;
        case 'e':
          console.Extended(scan::kEnd);
          break;
        case 'h':
          console.Extended(scan::kHome);
          break;
        case 'n':
          console.Extended(scan::kPgDn);
          break;
        default:
          console.Key(static_cast<std::uint8_t>(key));
          break;
      }
    }
    program.MenuState = Menu::kMoveMode;
    MoveLine(program);
  }
};

// "a-b" for the lines a to b, "0" for a blank line.
std::vector<int> Lines(std::initializer_list<const char*> parts) {
  std::vector<int> order;
  for (const char* part : parts) {
    const std::string text = part;
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
      order.push_back(std::stoi(text));
      continue;
    }
    for (int n = std::stoi(text.substr(0, dash)); n <= std::stoi(text.substr(dash + 1)); ++n) order.push_back(n);
  }
  return order;
}

struct MoveCase {
  const char* name;
  int lines;
  int start;
  char command;      // 'I' Ins, 'D' Del, 'M' move mode
  std::string keys;  // for move mode
  std::vector<int> order;
  int current;
  int top;
};

TEST_F(MoveModeTest, LineOrdersAfterInsDelAndMove) {
  const std::string down_enter = std::string("vv") + char(kEnter);
  const std::vector<MoveCase> cases = {
      {"Ins opens a blank line", 20, 5, 'I', "", Lines({"1-4", "0", "5-20"}), 5, 1},
      {"Ins on the first line", 3, 1, 'I', "", Lines({"0", "1-3"}), 1, 1},
      {"Del closes the gap", 20, 5, 'D', "", Lines({"1-4", "6-20"}), 5, 1},
      {"Del on the last line", 20, 20, 'D', "", Lines({"1-19"}), 19, 5},
      {"Del in a short list", 10, 10, 'D', "", Lines({"1-9"}), 9, 1},
      {"Del on the only line keeps a blank one", 1, 1, 'D', "", Lines({"0"}), 1, 1},
      {"M, Down, Down, Enter", 20, 3, 'M', down_enter, Lines({"1-2", "4-5", "3", "6-20"}), 5, 1},
      {"M and Enter at once", 20, 7, 'M', std::string(1, char(kEnter)), Lines({"1-20"}), 7, 1},
      {"M on the last line swaps the last two", 20, 20, 'M', std::string(1, char(kEnter)), Lines({"1-18", "20", "19"}),
       19, 5},
      {"M on the only line", 1, 1, 'M', std::string(1, char(kEnter)), Lines({"1"}), 1, 1},
      {"Esc drops like Enter", 20, 3, 'M', std::string("vv") + char(kEsc), Lines({"1-2", "4-5", "3", "6-20"}), 5, 1},
      {"letters do nothing while a line is held", 20, 3, 'M', std::string("ESQvHvD") + char(kEnter),
       Lines({"1-2", "4-5", "3", "6-20"}), 5, 1},
      {"End goes before the last line", 20, 3, 'M', std::string("e") + char(kEnter), Lines({"1-2", "4-19", "3", "20"}),
       19, 5},
      {"Home puts it first", 20, 12, 'M', std::string("h") + char(kEnter), Lines({"12", "1-11", "13-20"}), 1, 1},
      {"PgDn in a long list", 40, 3, 'M', std::string("n") + char(kEnter), Lines({"1-2", "4-17", "3", "18-40"}), 17, 3},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenList(c.lines);
    GoTo(c.start);
    switch (c.command) {
      case 'I':
        InsertLine(program);
        break;
      case 'D':
        DeleteLine(program);
        break;
      default:
        Move(c.keys);
        break;
    }
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(program.ListView.LineCount, static_cast<std::int16_t>(c.order.size()));
    EXPECT_EQ(program.ListView.Current, c.current);
    EXPECT_EQ(program.ListView.Top, c.top);
    EXPECT_EQ(program.ListView.Bottom, std::min<int>(c.top + 14, program.ListView.LineCount));
    EXPECT_EQ(program.MenuState, Menu::kFiles);
    EXPECT_TRUE(program.ListChanged);
    EXPECT_EQ(console.PendingKeys(), 0u);
    // The present file's size and date stay with its line wherever it went.
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const std::size_t n = i + 1;
      if (c.order[i] == 3) {
        EXPECT_EQ(program.EntryInfo.SizeText[n].str(), "1234       ");
        EXPECT_EQ(program.EntryInfo.DateText[n].str(), "03/05/1991");
        EXPECT_EQ(program.EntryInfo.NoFile[n], 0);
      } else if (c.order[i] == 0 && c.command == 'I') {
        EXPECT_EQ(program.EntryInfo.SizeText[n].str(), "NON-FILE   ");
        EXPECT_EQ(program.EntryInfo.DateText[n].str(), std::string(10, ' '));
        EXPECT_EQ(program.EntryInfo.NoFile[n], 1);
      } else if (c.order[i] != 0) {
        EXPECT_EQ(program.EntryInfo.SizeText[n].str(), "NON-FILE   ");
      } else {
        // The only line, blanked by Del: no size, no date, no file.
        EXPECT_EQ(program.EntryInfo.SizeText[n].str(), "");
        EXPECT_EQ(program.EntryInfo.DateText[n].str(), "");
        EXPECT_EQ(program.EntryInfo.NoFile[n], 1);
      }
    }
    // The window shows the list from Top, the current line highlighted normally.
    const int current_row = 6 + program.ListView.Current - program.ListView.Top + 1;
    EXPECT_EQ(console.AttrAt(1, current_row), 0x70);
    EXPECT_EQ(Row(current_row).substr(0, 78), PadRight(Line(program.ListView.Current), 78).substr(0, 78));
    for (int row = program.ListView.PageLines + 1; row <= 15; ++row) {
      EXPECT_EQ(Row(6 + row), std::string(80, ' ')) << "row " << row;
    }
    ReleaseLineStore(program);
  }
}

TEST_F(MoveModeTest, HeldLineBlinksAtTheCursorWhileItMoves) {
  OpenList(20);
  GoTo(3);
  Move(std::string("v") + char(kEnter));
  // At the first key: line 3 lifted, the held line blinking on row 3 over line 4.
  const Screen& lifted = console.at_keys.at(console.at_keys.size() - 3);
  EXPECT_EQ(lifted.RowText(9).substr(0, 7), "FOO.ZIP");
  EXPECT_EQ(lifted.At(1, 9).attr, 0xF0);
  EXPECT_EQ(lifted.RowText(10).substr(0, 8), " Line 5 ");
  // After Down the held line stands on row 4, still blinking; row 3 shows line 4.
  const Screen& moved = console.at_keys.back();
  EXPECT_EQ(moved.RowText(9).substr(0, 8), " Line 4 ");
  EXPECT_EQ(moved.RowText(10).substr(0, 7), "FOO.ZIP");
  EXPECT_EQ(moved.At(1, 10).attr, 0xF0);
  EXPECT_EQ(moved.At(1, 9).attr, 0x03);
  // Dropped: the highlight is steady again and the panel shows the moved file.
  EXPECT_EQ(program.ListView.HighlightColour, 0);
  EXPECT_EQ(console.AttrAt(1, 10), 0x70);
  EXPECT_EQ(console.Text(5, 68, 79), "FOO.ZIP     ");
  EXPECT_EQ(console.Text(4, 68, 78), "1234       ");
  EXPECT_EQ(program.LastKey, ' ');
}

TEST_F(MoveModeTest, InsertedBlankLineIsSavedAsSeventyNineBlanks) {
  OpenList(5);
  GoTo(2);
  InsertLine(program);
  DeleteLine(program);  // the former line 2 is current again; nothing lost but the blank
  GoTo(4);
  InsertLine(program);
  Leave();
  const std::vector<std::string> saved = board.ReadLines("a/FILES.BBS");
  ASSERT_EQ(saved.size(), 6u);
  EXPECT_EQ(saved[3], std::string(79, ' '));
  EXPECT_EQ(saved[1], PadRight(" Line 2", 79));
  EXPECT_EQ(saved[4], PadRight(" Line 4", 79));
  // Del never touches the disk.
  EXPECT_TRUE(board.Exists("a/FOO.ZIP"));
}

TEST_F(MoveModeTest, DelOfAPresentEntryLeavesItsFile) {
  OpenList(5);
  GoTo(3);
  DeleteLine(program);
  Leave();
  EXPECT_TRUE(board.Exists("a/FOO.ZIP"));
  const std::vector<std::string> saved = board.ReadLines("a/FILES.BBS");
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[2], PadRight(" Line 4", 79));
}

TEST_F(MoveModeTest, InsOnAFullListChangesNothingAndSaysSo) {
  OpenList(512);
  GoTo(100);
  const std::vector<std::string> before = console.Rows();
  InsertLine(program);
  EXPECT_EQ(program.ListView.LineCount, 512);
  EXPECT_EQ(Line(512), PadRight(" Line 512", 126));
  EXPECT_EQ(Line(100), PadRight(" Line 100", 126));
  EXPECT_FALSE(program.ListChanged);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! The list is full: it holds 512 lines....");
  EXPECT_EQ(console.Rows(), before);
  EXPECT_EQ(program.screen().WindowTop(), 7);
  // Del still works, and then Ins has room again.
  DeleteLine(program);
  InsertLine(program);
  EXPECT_EQ(program.ListView.LineCount, 512);
  EXPECT_EQ(Line(100), std::string(79, ' '));
  // Moving a line of a full list needs no room.
  Move(std::string("v") + char(kEnter));
  EXPECT_EQ(program.ListView.LineCount, 512);
  EXPECT_EQ(Line(101), std::string(79, ' '));
}

}  // namespace
}  // namespace quaylot
