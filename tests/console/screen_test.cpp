// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quaylot {
namespace {

// Reads one row as text, with both end columns included. The arguments are screen coordinates
// counted from 1, whatever window is set. Here the row comes first, while Screen::At takes the
// column first.
std::string Cells(const Screen& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text += static_cast<char>(screen.At(column, row).ch);
  return text;
}

TEST(ScreenTest, WindowPositionsAreRelativeAndOutsidePositionsAreIgnored) {
  Screen screen;
  screen.Window(1, 24, 78, 25);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  // Row 2 of a window whose top is row 24 is screen row 25, where the text is looked for below.
  screen.GotoXY(29, 2);
  screen.Write("Sell");
  EXPECT_EQ(Cells(screen, 25, 29, 32), "Sell");
  // Row 3 and column 79 lie outside a two-row, 78-column window: the cursor stays.
  screen.GotoXY(5, 3);
  screen.GotoXY(79, 1);
  screen.GotoXY(0, 1);
  // "Sell" began in column 29, so its four letters leave the cursor at 33; had one of the three
  // bad moves been obeyed, even in part, the position would differ.
  EXPECT_EQ(screen.WhereX(), 33);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(ScreenTest, InvalidWindowsAreIgnored) {
  Screen screen;
  screen.Window(43, 1, 79, 22);
  // Left edge below 1, right edge beyond 80, left past right, and top below the last row. Only the
  // first case spells out std::array; the braced ones take their type from it.
  for (auto [l, t, r, b] : {std::array{0, 1, 80, 25}, {1, 1, 81, 25}, {10, 5, 9, 6}, {1, 26, 80, 26}}) {
    screen.Window(l, t, r, b);
    EXPECT_EQ(screen.WindowLeft(), 43);
    EXPECT_EQ(screen.WindowBottom(), 22);
  }
}

TEST(ScreenTest, WritingWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  Screen screen;
  screen.Window(11, 3, 15, 4);  // five columns, two rows
  screen.Write("abcdefgh");
  EXPECT_EQ(Cells(screen, 3, 11, 15), "abcde");
  EXPECT_EQ(Cells(screen, 4, 11, 15), "fgh  ");
  // Writing the window's last cell wraps the cursor past the bottom, so the window
  // scrolls at once.
  screen.Write("ij");
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(Cells(screen, 3, 11, 15), "fghij");
  EXPECT_EQ(Cells(screen, 4, 11, 15), "     ");
  // Nothing outside the window moved.
  EXPECT_EQ(screen.At(10, 3).ch, ' ');
  EXPECT_EQ(screen.At(16, 4).ch, ' ');
}

TEST(ScreenTest, ControlBytesActAsBellBackspaceLineFeedAndReturn) {
  Screen screen;
  screen.Window(1, 1, 80, 25);
  screen.GotoXY(5, 1);
  // The backspace moves from column 7 to 6 without erasing, and X then overwrites the b.
  screen.Write(std::string("ab\x08X\x07", 5));
  EXPECT_EQ(Cells(screen, 1, 5, 6), "aX");
  EXPECT_EQ(screen.TakeBells(), 1);
  // Taking the bells also resets their count.
  EXPECT_EQ(screen.TakeBells(), 0);
  screen.Write("\ncd");  // line feed keeps the column
  EXPECT_EQ(Cells(screen, 2, 7, 8), "cd");
  screen.Write("\rZ");
  EXPECT_EQ(screen.At(1, 2).ch, 'Z');
  screen.GotoXY(1, 3);
  screen.Write("\x08");  // backspace stops at column 1
  EXPECT_EQ(screen.WhereX(), 1);
}

TEST(ScreenTest, LineFeedOnTheLastRowScrollsTheWindowOnly) {
  Screen screen;
  screen.Window(1, 1, 80, 25);
  screen.GotoXY(1, 25);
  screen.Write("top?");
  screen.Window(1, 24, 78, 25);
  screen.Write("one");
  screen.WriteLn("");
  screen.WriteLn("two");
  screen.Write("three");
  EXPECT_EQ(Cells(screen, 24, 1, 3), "two");
  EXPECT_EQ(Cells(screen, 25, 1, 5), "three");
  // "one" has scrolled out of the two-row window by now; it must be dropped, not pushed up into
  // row 23.
  EXPECT_EQ(Cells(screen, 23, 1, 4), "    ");
}

TEST(ScreenTest, ColourRules) {
  struct Case {
    int text, background;
    std::uint8_t attr;
  };
  // The low four bits hold the text colour, the next three the background, the top bit blink. Text
  // colours above 15 set blink: 142 is 128 + 14 and gives 0x8E, and 16 leaves colour 0 with blink.
  // Backgrounds keep three bits, so 9 becomes 1 and 15 becomes 7.
  for (const Case& c : {Case{3, 0, 0x03}, Case{14, 0, 0x0E}, Case{142, 0, 0x8E}, Case{0, 15, 0x70},
                        Case{128, 7, 0xF0}, Case{16, 1, 0x90}, Case{13, 9, 0x1D}}) {
    Screen screen;
    screen.TextColor(c.text);
    screen.TextBackground(c.background);
    EXPECT_EQ(screen.TextAttr(), c.attr) << c.text << " on " << c.background;
  }
  Screen screen;
  screen.TextColor(142);
  screen.TextColor(3);  // a plain colour takes the blink away again
  EXPECT_EQ(screen.TextAttr(), 0x03);
}

TEST(ScreenTest, ClearFillsTheWindowInTheCurrentAttribute) {
  Screen screen;
  screen.Write("x");
  screen.Window(2, 2, 3, 3);
  screen.TextBackground(1);
  screen.ClrScr();
  // Background 1 joins the initial text colour 7, giving 0x17.
  EXPECT_EQ(screen.At(2, 2), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.At(3, 3), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.At(4, 3).attr, 0x07);
  EXPECT_EQ(screen.At(1, 1).ch, 'x');
}

TEST(ScreenTest, StateGuardPutsWindowCursorAndColourBack) {
  Screen screen;
  screen.Window(1, 7, 80, 21);
  screen.GotoXY(5, 3);
  screen.TextColor(142);
  {
    // The inner braces matter: the guard restores the state when it is destroyed, before the
    // checks below run.
    const ScreenStateGuard keep(screen);
    screen.Window(1, 24, 78, 25);
    screen.GotoXY(10, 2);
    screen.TextColor(12);
    screen.Write("drawn in passing");
  }
  EXPECT_EQ(screen.CurrentWindow(), (ScreenRect{1, 7, 80, 21}));
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_EQ(screen.TextAttr(), 0x8E);
  // Only the state is put back, not the cells: what was drawn under the guard stays on the screen.
  EXPECT_EQ(screen.At(10, 25), (Cell{'d', 0x0C}));
}

}  // namespace
}  // namespace quaylot
