// SPDX-License-Identifier: MIT
#include "screen/list_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/line_store.h"
#include "console/memory_console.h"
#include "screen/screens.h"

namespace quaylot {
namespace {

enum Move { kUp, kDown, kPgUp, kPgDn, kHome, kEnd };

void Apply(Program& program, Move move) {
  switch (move) {
    case kUp: CursorUp(program); break;
    case kDown: CursorDown(program); break;
    case kPgUp: PageUp(program); break;
    case kPgDn: PageDown(program); break;
    case kHome: CursorHome(program); break;
    case kEnd: CursorEnd(program); break;
  }
}

// A directory menu of `count` lines "LINE n", drawn, with line 1 current.
void ShowList(Program& program, int count) {
  AllocateLineStore(program);
  program.MenuState = Menu::kDirectories;
  program.ListView = ListViewRecord{};
  program.ListView.LineCount = static_cast<std::int16_t>(count);
  for (int n = 1; n <= count; ++n) StoreLine(program, "LINE " + std::to_string(n), static_cast<std::int16_t>(n));
  program.screen().Window(1, 1, 80, 25);
  program.screen().ClrScr();
  SelectListWindow(program);
  FitPageToList(program);
  DrawWindow(program);
  ShowCurrentEntry(program);
}

struct Case {
  int lines;
  std::vector<Move> moves;
  int top, current, bottom;
};

TEST(ListWindowTest, Moves) {
  const std::vector<Case> cases = {
      {1, {kDown}, 1, 1, 1},
      {1, {kUp}, 1, 1, 1},
      {1, {kPgDn, kPgUp, kEnd, kHome}, 1, 1, 1},
      {15, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 1, 15, 15},
      {15, {kEnd}, 1, 15, 15},
      {15, {kPgDn}, 1, 15, 15},
      {16, {kPgDn, kDown}, 2, 16, 16},
      {100, {kPgDn}, 1, 15, 15},
      {100, {kPgDn, kPgDn}, 15, 29, 29},
      {100, {kPgDn, kPgDn, kPgUp}, 15, 15, 29},
      {100, {kEnd}, 86, 100, 100},
      {100, {kEnd, kUp}, 86, 99, 100},
      {100, {kEnd, kHome}, 1, 1, 15},
      {100, {kEnd, kDown}, 86, 100, 100},
      {100, {kUp}, 1, 1, 15},
      {100, {kPgUp}, 1, 1, 15},
      {20, {kPgDn, kPgDn}, 6, 20, 20},
  };
  for (const Case& c : cases) {
    MemoryConsole console;
    Program program(console);
    ShowList(program, c.lines);
    for (Move move : c.moves) Apply(program, move);
    const ListViewRecord& view = program.ListView;
    SCOPED_TRACE(::testing::Message() << c.lines << " lines, " << c.moves.size() << " moves");
    EXPECT_EQ(view.Top, c.top);
    EXPECT_EQ(view.Current, c.current);
    EXPECT_EQ(view.Bottom, c.bottom);
    // The window shows lines Top to Bottom, and the current one is highlighted.
    for (int row = 1; row <= view.Bottom - view.Top + 1; ++row) {
      const std::string expected = "LINE " + std::to_string(view.Top + row - 1);
      EXPECT_EQ(console.Text(6 + row, 1, static_cast<int>(expected.size())), expected);
      const bool current = view.Top + row - 1 == view.Current;
      EXPECT_EQ(console.AttrAt(1, 6 + row), current ? 0x70 : 0x03) << "row " << row;
    }
    EXPECT_EQ(program.screen().CursorRow(), 6 + view.Current - view.Top + 1);
    EXPECT_EQ(program.screen().CursorColumn(), 1);
  }
}

TEST(ListWindowTest, AdvanceCursor) {
  MemoryConsole console;
  Program program(console);
  ShowList(program, 100);
  for (int i = 0; i < 14; ++i) AdvanceCursor(program);
  EXPECT_EQ(program.ListView.Current, 15);
  EXPECT_EQ(program.ListView.Top, 1);
  AdvanceCursor(program);  // from the window's last row: the view scrolls by one
  EXPECT_EQ(program.ListView.Current, 16);
  EXPECT_EQ(program.ListView.Top, 2);
  EXPECT_EQ(program.ListView.Bottom, 16);

  ShowList(program, 3);
  CursorEnd(program);
  AdvanceCursor(program);  // on the last line nothing changes
  EXPECT_EQ(program.ListView.Current, 3);
  EXPECT_EQ(program.ListView.Top, 1);
}

TEST(ListWindowTest, AOneLineMoveRedrawsOnlyTwoRows) {
  MemoryConsole console;
  Program program(console);
  ShowList(program, 100);
  CursorDown(program);
  // Mark the rows, then move within the window: only the old and the new row are drawn.
  for (int row = 7; row <= 21; ++row) {
    program.screen().Window(1, row, 80, row);
    program.screen().GotoXY(5, 1);
    program.screen().Write("#");
  }
  SelectListWindow(program);
  CursorToCurrentRow(program);
  CursorDown(program);
  for (int row = 7; row <= 21; ++row) {
    const bool drawn = row == 8 || row == 9;
    EXPECT_EQ(console.Text(row, 5, 5), drawn ? " " : "#") << "row " << row;
  }
}

TEST(ListWindowTest, EveryListLineStartsInTheNormalColour) {
  // Line 2 begins with a blink code, which adds to the colour it starts in: the one-line
  // redraw must start it where the full redraw did, not in what was set before.
  MemoryConsole console;
  Program program(console);
  AllocateLineStore(program);
  program.MenuState = Menu::kFiles;
  program.ListView = ListViewRecord{};
  program.ListView.LineCount = 4;
  StoreLine(program, "\x16\x01\x4FWHITE ON RED", 1);
  StoreLine(program, "\x16\x02" "BLINKING", 2);
  StoreLine(program, "plain", 3);
  StoreLine(program, "plain", 4);
  program.screen().Window(1, 1, 80, 25);
  program.screen().ClrScr();
  SelectListWindow(program);
  FitPageToList(program);
  DrawWindow(program);
  EXPECT_EQ(console.AttrAt(1, 8), 0x83);  // cyan on black, blinking
  CursorDown(program);
  program.screen().SetTextAttr(0x4F);
  CursorDown(program);  // within the window: line 2 alone is drawn again
  EXPECT_EQ(console.AttrAt(1, 8), 0x83);
}

TEST(ListWindowTest, ViewsAreSavedAndRestored) {
  MemoryConsole console;
  Program program(console);
  ShowList(program, 100);
  PageDown(program);
  PageDown(program);
  SaveView(program);
  ResetView(program);
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(program.ListView.Bottom, 15);
  RestoreView(program);
  EXPECT_EQ(program.ListView.LineCount, 0);
  EXPECT_EQ(program.ListView.Top, 15);
  EXPECT_EQ(program.ListView.Current, 29);
  EXPECT_EQ(program.ListView.Bottom, 29);
}

TEST(ListWindowTest, ARestoredViewIsFittedToTheListReadSince) {
  struct FitCase {
    SavedViewRecord saved;
    int lines;
    int top, current, bottom, page;
  };
  const std::vector<FitCase> cases = {
      {{4, 18, 18, 15}, 3, 1, 3, 3, 3},       // the list lost the saved line
      {{4, 18, 18, 15}, 16, 2, 16, 16, 15},   // ... or lines below the window's top
      {{1, 2, 3, 3}, 21, 1, 2, 15, 15},       // a short page grows with the list
      {{15, 29, 29, 15}, 100, 15, 29, 29, 15},  // an unchanged list keeps its view
      {{1, 1, 15, 15}, 1, 1, 1, 1, 1},
  };
  for (const FitCase& c : cases) {
    MemoryConsole console;
    Program program(console);
    program.SavedView = c.saved;
    RestoreView(program);
    program.ListView.LineCount = static_cast<std::int16_t>(c.lines);
    FitViewToList(program);
    const ListViewRecord& view = program.ListView;
    EXPECT_EQ(view.Top, c.top) << c.lines;
    EXPECT_EQ(view.Current, c.current) << c.lines;
    EXPECT_EQ(view.Bottom, c.bottom) << c.lines;
    EXPECT_EQ(view.PageLines, c.page) << c.lines;
  }
}

}  // namespace
}  // namespace quaylot
