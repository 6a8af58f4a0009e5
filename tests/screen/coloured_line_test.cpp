// SPDX-License-Identifier: MIT
#include "screen/coloured_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_console.h"

namespace quaylot {
namespace {

// Cells that the renderer must not touch.
constexpr Cell kUntouched{' ', 0x25};
constexpr int kRow = 21;  // the list window's last row: a stray line feed would scroll it

// A run of characters that share one attribute; the expected rows are spelled as lists of these.
struct Segment {
  std::string text;
  std::uint8_t attr;
};

// Takes ints so that a code can be written by its decimal values, including those above 127,
// without a cast at each one.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Lays the segments out from column 1 and fills the rest of the row with kUntouched. Ten
// characters and 68 blanks make 78 cells, so the row then demands that column 79 and what follows
// were left alone.
std::vector<Cell> Expected(const std::vector<Segment>& segments) {
  std::vector<Cell> cells;
  for (const Segment& s : segments)
    for (char c : s.text) cells.push_back(Cell{static_cast<std::uint8_t>(c), s.attr});
  cells.resize(kScreenColumns, kUntouched);
  return cells;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// What one call left behind: the row it drew, the attribute still set, whether the other rows kept
// their cells, and the bells rung.
struct Drawn {
  std::vector<Cell> row;
  std::uint8_t attr_after;
  bool others_untouched;
  int bells;
};

// Draws the line on a fresh console in the last row of the window and reads the result back in
// screen coordinates. The window starts at row 7, so its row 15 is screen row 7 + 15 - 1 = 21,
// which is kRow.
Drawn Draw(const std::string& line, std::uint8_t start_attr) {
  MemoryConsole console;
  Program program{console};
  Screen& screen = program.screen();
  // The attribute is set before the clear so that the blank cells take it. No case expects 0x25,
  // so a blank drawn by the renderer differs from an untouched one although both hold a space.
  screen.SetTextAttr(kUntouched.attr);
  screen.ClrScr();
  screen.Window(1, 7, 80, 21);
  screen.GotoXY(1, 15);
  screen.SetTextAttr(start_attr);
  DrawColouredLine(program, line);

  Drawn drawn{{}, screen.TextAttr(), true, screen.TakeBells()};
  for (int column = 1; column <= kScreenColumns; ++column) drawn.row.push_back(screen.At(column, kRow));
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == kRow) continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Whole cells are compared, so a change of colour alone counts too; a scrolled window would
      // show up here.
      if (!(screen.At(column, row) == kUntouched)) drawn.others_untouched = false;
    }
  }
  return drawn;
}

// Each case gives the bytes, the attribute set before the call, the cells expected and the
// attribute left afterwards. The start attribute matters only where a line begins with blink: 0x15
// becomes 0x95, while plain text comes out in 3 even after 0x1F.
TEST(DrawColouredLineTest, BytesInCellsOut) {
  struct Case {
    std::string name;
    std::string line;
    std::uint8_t start_attr;
    std::vector<Segment> cells;
    std::uint8_t attr_after;
  };
  const std::string lead = Bytes({22});
  // In the long form the value follows 16 and carries 128 more than the attribute: 142 gives 14
  // and 158 gives 30. Blink adds the same 128, so 79 becomes 207. Where column 79 is blanked, the
  // blank keeps the low four bits only: 30 (0x1E) leaves 14 and 79 (0x4F) leaves 15.
  const std::vector<Case> cases = {
      {"a padded plain line ends with a black blank in column 79", std::string(126, 'p'), 0x1F,
       {{std::string(78, 'p'), 3}, {" ", 3}}, 3},
      {"column 79 is blanked on black whatever the background",
       Bytes({22, 1, 16, 158}) + std::string(100, 'x'), 7, {{std::string(78, 'x'), 30}, {" ", 14}}, 14},
      {"a short line is filled to column 78 only", "0123456789", 0x1F,
       {{"0123456789", 3}, {Blanks(68), 3}}, 3},
      {"the four-byte form sets values below 32", Bytes({22, 1, 16, 142}) + "NEW", 7,
       {{"NEW", 14}, {Blanks(75), 14}}, 14},
      {"the three-byte form with a value below 32 changes nothing", "AB" + Bytes({22, 1, 14}) + "CD", 7,
       {{"ABCD", 3}, {Blanks(74), 3}}, 3},
      {"value 30 alone changes nothing, its long form sets it",
       "A" + Bytes({22, 1, 30}) + "B" + Bytes({22, 1, 16, 158}) + "C", 7,
       {{"AB", 3}, {"C", 30}, {Blanks(75), 30}}, 30},
      {"values from 160 up change nothing", "A" + Bytes({22, 1, 200}) + "B", 7, {{"AB", 3}, {Blanks(76), 3}}, 3},
      {"blink repeats the last value plus 128", Bytes({22, 1, 79}) + "a" + Bytes({22, 2}) + "b", 7,
       {{"a", 79}, {"b", 207}, {Blanks(76), 207}}, 207},
      {"two blinks in a row stay blinking", Bytes({22, 1, 79, 22, 2, 22, 2}) + "b", 7,
       {{"b", 207}, {Blanks(77), 207}}, 207},
      {"a line that begins with blink adds 128 to the current attribute", Bytes({22, 2}) + "x", 0x15,
       {{"x", 0x95}, {Blanks(77), 0x95}}, 0x95},
      {"a code takes no column", "AB" + Bytes({22, 1, 16, 142}) + "CD", 7,
       {{"AB", 3}, {"CD", 14}, {Blanks(74), 14}}, 14},
      {"a lead-in as the last byte is not shown", "TEXT" + lead, 7, {{"TEXT", 3}, {Blanks(74), 3}}, 3},
      {"a code cut short changes nothing and shows nothing", "T" + Bytes({22, 1, 16}), 7,
       {{"T", 3}, {Blanks(77), 3}}, 3},
      {"a set code missing its value", "T" + Bytes({22, 1}), 7, {{"T", 3}, {Blanks(77), 3}}, 3},
      {"text after the last code is cut at column 78",
       Bytes({22, 1, 16, 142}) + "Y" + std::string(100, 'z'), 7, {{"Y" + std::string(77, 'z'), 14}, {" ", 14}}, 14},
      {"text before a code never runs past column 78",
       std::string(100, 'x') + Bytes({22, 1, 16, 158}) + "hidden", 7, {{std::string(78, 'x'), 3}, {" ", 14}}, 14},
      {"a code right at column 79 hides what follows",
       std::string(78, 'x') + Bytes({22, 1, 79}) + "hidden", 7, {{std::string(78, 'x'), 3}, {" ", 15}}, 15},
      {"an empty line is all blanks", "", 0x1F, {{Blanks(78), 3}}, 3},
  };
  // The cases share one test, so the name is added to each failure, and a failed case does not
  // stop those after it.
  for (const Case& c : cases) {
    const Drawn drawn = Draw(c.line, c.start_attr);
    EXPECT_EQ(drawn.row, Expected(c.cells)) << c.name;
    EXPECT_EQ(drawn.attr_after, c.attr_after) << c.name;
    EXPECT_TRUE(drawn.others_untouched) << c.name;
  }
}

TEST(DrawColouredLineTest, BellBytesRingAndTakeNoColumn) {
  // The literal is split because a hex escape takes all hex digits that follow: written in one
  // piece, the B would become part of the escape.
  const Drawn drawn = Draw("A\x07" "B", 7);
  EXPECT_EQ(drawn.bells, 1);
  EXPECT_EQ(drawn.row, Expected({{"AB", 3}, {Blanks(76), 3}}));
}

}  // namespace
}  // namespace quaylot
