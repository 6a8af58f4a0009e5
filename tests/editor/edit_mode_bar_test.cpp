// SPDX-License-Identifier: MIT
#include "editor/edit_mode_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/colour_names.h"
#include "console/memory_console.h"
#include "support/golden_screen.h"

namespace quaylot {
namespace {

constexpr Cell kMarker{'x', 0x1F};  // what rows 24 and 25 held before the call

// Rows 24 and 25 as the indicator leaves them over the marker. Colour letters: x the
// marker, k black on grey, y yellow, n the colours of the case, d the untouched
// bottom-right cell (it cannot be written without scrolling, so it keeps its blank).
constexpr const char* kDigitsRow =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1x2x3x4x5x6x7x8x9x0xx";
constexpr const char* kDigitsColours =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxkxkxkxkxkxkxkxkxkxkxx";

struct BarCase {
  int foreground, background, set;
  std::uint8_t attr;    // of the names and the graphics characters
  const char* row;      // row 25
  const char* colours;  // its colour letters
};

testing::ScreenRows ExpectedRows(const BarCase& c) {
  return {.first_row = 24,
          .glyphs = {kDigitsRow, c.row},
          .colours = {kDigitsColours, c.colours},
          .legend = {{'x', kMarker.attr}, {'k', 0x70}, {'y', 0x0E}, {'n', c.attr}, {'d', 0x07}},
          .cursor = {}};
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

  void ExpectRows(const BarCase& c) { EXPECT_TRUE(testing::ScreenShows(console_.screen(), ExpectedRows(c))); }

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
      {3, 0, 1, 0x03,
       "cyan on black            xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx┌ ┐ └ ┘ ─ │ ├ ┤ ┴ ┬x ",
       "nnnnnnnnnnnnnyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {4, 4, 6, 0x07,  // unreadable pair: grey
       "red on red               xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx░ ▒ ▓ █ ▀ ▄ ▌ ▐ ■ ·x ",
       "nnnnnnnnnnyyyyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {0, 0, 7, 0x07,
       "black on black           xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx☺ ☻ ♥ ♦ ♣ ♠ ≡ ⌂ ♫ ☼x ",
       "nnnnnnnnnnnnnnyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {12, 4, 2, 0x4C,
       "lt red on red            xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx╔ ╗ ╚ ╝ ═ ║ ╠ ╣ ╩ ╦x ",
       "nnnnnnnnnnnnnyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {13, 5, 10, 0x5D,
       "lt magenta on magenta    xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxxπ ± ⌠ ⌡ Ω ¥ Σ ° √ ⁿx ",
       "nnnnnnnnnnnnnnnnnnnnnyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {15, 7, 8, 0x7F,
       "white on gray            xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx↑ ↓ ▲ ▼ ► ◄ ↕ ↔ ¶ §x ",
       "nnnnnnnnnnnnnyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {2, 1, 3, 0x12,
       "green on blue            xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx╒ ╕ ╘ ╛ ═ │ ╞ ╡ ╧ ╤x ",
       "nnnnnnnnnnnnnyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {9, 6, 4, 0x69,
       "lt blue on brown         xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx╓ ╖ ╙ ╜ ─ ║ ╟ ╢ ╨ ╥x ",
       "nnnnnnnnnnnnnnnnyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {11, 3, 9, 0x3B,
       "lt cyan on cyan          xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx« » ≥ ≤ ⌐ ¬ ² ÷ ½ ¼x ",
       "nnnnnnnnnnnnnnnyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"},
      {8, 0, 0, 0x08,  // no such set: the graphics cells stay
       "dk gray on black         xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ",
       "nnnnnnnnnnnnnnnnyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxd"},
      {14, 1, 11, 0x1E,
       "yellow on blue           xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ",
       "nnnnnnnnnnnnnnyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxd"},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background) + ", set " +
                 std::to_string(c.set));
    Prepare();
    Use(c);
    ShowEditModeBar(program_);
    ExpectRows(c);
    ExpectListWindowAndCursorBack();
  }
}

// Shorter names after longer ones leave no trace, and a second call changes nothing.
TEST_F(EditModeBarTest, RedrawWipesOldNamesAndRepeats) {
  Use({13, 5, 3, 0, "", ""});
  ShowEditModeBar(program_);
  const BarCase shorter{
      1, 0, 5, 0x01,
      "blue on black            xxxxxx<TEXT EDIT MODE>xxxxxxxxxxxx┼ ╬ ╪ ╫ Φ Θ ¢ £ Ö ∩x ",
      "nnnnnnnnnnnnnyyyyyyyyyyyyxxxxxxyyyyyyyyyyyyyyyyxxxxxxxxxxxxnnnnnnnnnnnnnnnnnnnxd"};
  Use(shorter);
  ShowEditModeBar(program_);
  ShowEditModeBar(program_);
  ExpectRows(shorter);
  ExpectListWindowAndCursorBack();
}

}  // namespace
}  // namespace quaylot
