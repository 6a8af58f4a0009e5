#include "editor/edit_mode_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/colour_names.h"
#include "platform/memory_console.h"

namespace quaylot {
namespace {

constexpr Cell kMarker{'x', 0x1F};  // what rows 24 and 25 held before the call

struct BarCase {
  int foreground, background, set;
  std::string names;        // row 25 from column 1
  std::uint8_t attr;        // of the names and the graphics characters
  std::string characters;   // F1 to F10 of the set, empty for none
};

// Rows 24 and 25 as the indicator should leave them, cell by cell.
std::vector<Cell> ExpectedRows(const BarCase& c) {
  std::vector<Cell> cells(2 * kScreenColumns, kMarker);
  cells.back() = Cell{};
  const auto at = [&](int column, int row) -> Cell& {
    return cells[static_cast<std::size_t>((row - 24) * kScreenColumns + column - 1)];
  };
  for (int digit = 1; digit <= 9; ++digit) at(58 + 2 * digit, 24) = Cell{static_cast<std::uint8_t>('0' + digit), 0x70};
  at(78, 24) = Cell{'0', 0x70};
  for (int column = 1; column <= 25; ++column) at(column, 25) = Cell{' ', 0x0E};
  const std::string label = "<TEXT EDIT MODE>";
  for (std::size_t i = 0; i < label.size(); ++i) {
    at(32 + static_cast<int>(i), 25) = Cell{static_cast<std::uint8_t>(label[i]), 0x0E};
  }
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    at(1 + static_cast<int>(i), 25) = Cell{static_cast<std::uint8_t>(c.names[i]), c.attr};
  }
  for (std::size_t i = 0; i < c.characters.size(); ++i) {
    at(60 + 2 * static_cast<int>(i), 25) = Cell{static_cast<std::uint8_t>(c.characters[i]), c.attr};
    if (i < 9) at(61 + 2 * static_cast<int>(i), 25) = Cell{' ', c.attr};
  }
  return cells;
}

class EditModeBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }

  // Marks rows 24 and 25 and leaves the list window selected with the cursor inside.
  void Prepare() {
    // The bottom-right cell cannot be written without scrolling; it keeps its blank.
    Screen& screen = console_.screen();
    screen.Window(1, 24, 80, 25);
    screen.SetTextAttr(kMarker.attr);
    screen.Write(std::string(2 * kScreenColumns - 1, static_cast<char>(kMarker.ch)));
    screen.Window(1, 7, 80, 21);
    screen.GotoXY(17, 9);
    screen.TextColor(14);
    screen.TextBackground(1);
  }

  void Use(const BarCase& c) {
    program_.Editor.EditForeground = static_cast<std::uint8_t>(c.foreground);
    program_.Editor.EditBackground = static_cast<std::uint8_t>(c.background);
    program_.Editor.EditForegroundName = ColourNames[static_cast<std::size_t>(c.foreground)];
    program_.Editor.EditBackgroundName = ColourNames[static_cast<std::size_t>(c.background)];
    program_.GraphicsSet = static_cast<std::uint8_t>(c.set);
  }

  void ExpectRows(const BarCase& c) {
    const std::vector<Cell> expected = ExpectedRows(c);
    for (int row = 24; row <= 25; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& want = expected[static_cast<std::size_t>((row - 24) * kScreenColumns + column - 1)];
        const Cell& got = console_.screen().At(column, row);
        EXPECT_EQ(got.ch, want.ch) << "column " << column << " row " << row;
        EXPECT_EQ(got.attr, want.attr) << "column " << column << " row " << row;
      }
    }
  }

  void ExpectListWindowAndCursorBack() {
    const Screen& screen = console_.screen();
    EXPECT_EQ(screen.WindowLeft(), 1);
    EXPECT_EQ(screen.WindowTop(), 7);
    EXPECT_EQ(screen.WindowRight(), 80);
    EXPECT_EQ(screen.WindowBottom(), 21);
    EXPECT_EQ(screen.WhereX(), 17);
    EXPECT_EQ(screen.WhereY(), 9);
    EXPECT_EQ(screen.TextAttr(), 0x03);
  }

  MemoryConsole console_;
  Program program_{console_};
};

TEST_F(EditModeBarTest, ShowsColoursAndSetCellByCell) {
  const std::vector<BarCase> cases = {
      {3, 0, 1, "cyan on black", 0x03, "\xDA\xBF\xC0\xD9\xC4\xB3\xC3\xB4\xC1\xC2"},
      {4, 4, 6, "red on red", 0x07, "\xB0\xB1\xB2\xDB\xDF\xDC\xDD\xDE\xFE\xFA"},  // unreadable pair: grey
      {0, 0, 7, "black on black", 0x07, "\x01\x02\x03\x04\x05\x06\xF0\x7F\x0E\x0F"},
      {12, 4, 2, "lt red on red", 0x4C, "\xC9\xBB\xC8\xBC\xCD\xBA\xCC\xB9\xCA\xCB"},
      {13, 5, 10, "lt magenta on magenta", 0x5D, "\xE3\xF1\xF4\xF5\xEA\x9D\xE4\xF8\xFB\xFC"},
      {15, 7, 8, "white on gray", 0x7F, "\x18\x19\x1E\x1F\x10\x11\x12\x1D\x14\x15"},
      {2, 1, 3, "green on blue", 0x12, "\xD5\xB8\xD4\xBE\xCD\xB3\xC6\xB5\xCF\xD1"},
      {9, 6, 4, "lt blue on brown", 0x69, "\xD6\xB7\xD3\xBD\xC4\xBA\xC7\xB6\xD0\xD2"},
      {11, 3, 9, "lt cyan on cyan", 0x3B, "\xAE\xAF\xF2\xF3\xA9\xAA\xFD\xF6\xAB\xAC"},
      {8, 0, 0, "dk gray on black", 0x08, ""},  // no such set: the graphics cells stay
      {14, 1, 11, "yellow on blue", 0x1E, ""},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.names + " set " + std::to_string(c.set));
    Prepare();
    Use(c);
    ShowEditModeBar(program_);
    ExpectRows(c);
    ExpectListWindowAndCursorBack();
  }
}

// Shorter names after longer ones leave no trace, and a second call changes nothing.
TEST_F(EditModeBarTest, RedrawWipesOldNamesAndRepeats) {
  Use({13, 5, 3, "", 0, ""});
  ShowEditModeBar(program_);
  const BarCase shorter{1, 0, 5, "blue on black", 0x01, "\xC5\xCE\xD8\xD7\xE8\xE9\x9B\x9C\x99\xEF"};
  Use(shorter);
  ShowEditModeBar(program_);
  ShowEditModeBar(program_);
  ExpectRows(shorter);
  ExpectListWindowAndCursorBack();
}

}  // namespace
}  // namespace quaylot
