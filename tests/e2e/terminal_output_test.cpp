// SPDX-License-Identifier: MIT
// What the terminal shows is what was painted: random screens through every kind of
// terminal description we support, a burst of keys painted once, and NO_COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "random_screens.h"
#include "support/demo_board.h"
#include "support/tmux.h"

#ifdef FRAMECHECK_BINARY

namespace quaylot::testing {
namespace {

// How a PC cell shows in tmux's capture, in the terms of TmuxCell, with or without
// colour. A blank shows only its background.
struct Expected {
  std::uint8_t ch;
  int fg, bg;
  bool blink;
  bool blank;
};

Expected Expect(const Cell& cell, bool colour) {
  const std::uint8_t ch = UnicodeToCp437(Cp437ToUnicode(cell.ch)).value_or('?');
  Expected e{ch, cell.attr & 15, (cell.attr >> 4) & 7, (cell.attr & 0x80) != 0, ch == ' '};
  if (!colour) {
    // Default colours; bright as bold, any background but black as reverse video.
    const int text = 7 | (cell.attr & 8);
    e.fg = e.bg != 0 ? 0 : text;
    e.bg = e.bg != 0 ? text : 0;
  }
  return e;
}

// `erased_in_colour`: tmux's capture does not report the colour of cells erased in a
// colour (tmux itself keeps and shows it, as a nested tmux shows), so under a
// description that erases in colour such a blank may read as black.
std::string Compare(const Screen& screen, const std::vector<std::vector<TmuxCell>>& shown, bool colour,
                    bool erased_in_colour) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Expected want = Expect(screen.At(column, row), colour);
      const TmuxCell& got = shown[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      const bool erased = erased_in_colour && want.blank && got.ch == ' ' && got.bg == 0;
      const bool same = got.ch == want.ch && (got.bg == want.bg || erased) &&
                        (want.blank || (got.fg == want.fg && got.blink == want.blink));
      if (!same) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": wanted " +
               std::to_string(want.ch) + " " + std::to_string(want.fg) + "/" + std::to_string(want.bg) + ", shown " +
               std::to_string(got.ch) + " " + std::to_string(got.fg) + "/" + std::to_string(got.bg);
      }
    }
  }
  return "";
}

Tmux::Rows Utf8Rows(const Screen& screen) {
  Tmux::Rows rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text;
    for (char c : screen.RowText(row)) text += Cp437ToUtf8(static_cast<std::uint8_t>(c));
    rows.push_back(text);
  }
  return rows;
}

TEST(TerminalOutputE2E, RandomScreensShowAsPainted) {
  // vt100: no colours, and delays for old hardware in its sequences.
  const struct {
    const char* term;
    bool no_colour;
    bool erases_in_colour;
    bool colour_shown;
  } cases[] = {{"xterm-256color", false, true, true},
               {"tmux-256color", false, false, true},
               {"screen", false, false, true},
               {"xterm-256color", true, false, false},
               {"vt100", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.no_colour ? " NO_COLOR" : ""));
    Tmux::Options options;
    options.term = c.term;
    if (c.no_colour) options.env = {{"NO_COLOR", "1"}};
    const int seed = 7;
    Tmux tmux(ShellQuote(FRAMECHECK_BINARY) + " " + std::to_string(seed), options);
    RandomScreens screens(seed);
    Screen screen;
    for (int frame = 1; frame <= 60; ++frame) {
      screens.Next(screen);
      tmux.SendKeys({"n"});
      // The text alone may already match before the key is taken: wait for all of it.
      const Tmux::Rows want = Utf8Rows(screen);
      const auto cursor = std::make_pair(screen.CursorColumn(), screen.CursorRow());
      std::string difference;
      const bool shown = tmux.WaitFor([&](const Tmux::Rows& rows) {
        difference = rows != want ? "the text differs" : Compare(screen, tmux.CaptureWithColours(), c.colour_shown, c.erases_in_colour);
        if (difference.empty() && tmux.Cursor() != cursor) difference = "the cursor differs";
        return difference.empty();
      });
      ASSERT_TRUE(shown) << "frame " << frame << ": " << difference << "\n" << tmux.Dump();
    }
    tmux.SendKeys({"q"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

// A held key over a slow link arrives as a burst: the screen after it is the one a
// full repaint gives.
TEST(TerminalOutputE2E, AScreenAfterABurstOfKeysIsRight) {
  DemoBoard board;
  std::string list;
  for (int i = 1; i <= 150; ++i) list += "LINE" + std::to_string(1000 + i) + " of a long list\r\n";
  board.dir().Write("c/bbs/utils/FILES.BBS", list);
  // A description that does not erase in colour: every cell's colour reads back.
  Tmux tmux(QUAYLOT_BINARY, board.Options("tmux-256color"));
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  const std::vector<std::string> downs(100, "Down");
  tmux.SendKeys(downs);
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "101"; })) << tmux.Dump();
  const Tmux::Rows after_burst = tmux.Capture();
  const auto colours_after_burst = tmux.CaptureWithColours();
  EXPECT_NE(after_burst[20].find("LINE1101"), std::string::npos) << tmux.Dump();

  // A resize makes the whole screen painted anew.
  tmux.Resize(81, 25);
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  EXPECT_EQ(tmux.Capture(), after_burst);
  const auto colours_repainted = tmux.CaptureWithColours();
  for (std::size_t row = 0; row < colours_repainted.size(); ++row) {
    for (std::size_t column = 0; column < colours_repainted[row].size(); ++column) {
      const TmuxCell& a = colours_after_burst[row][column];
      const TmuxCell& b = colours_repainted[row][column];
      ASSERT_TRUE(a.ch == b.ch && a.bg == b.bg && (a.ch == ' ' || a.fg == b.fg)) << row + 1 << "," << column + 1;
    }
  }
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// NO_COLOR set and not empty: the terminal's own colours, bright as bold, the highlight
// in reverse video; set but empty, it asks for nothing.
TEST(TerminalOutputE2E, NoColourDrawsInTheTerminalsOwnColours) {
  for (const char* value : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    DemoBoard board;
    Tmux::Options options = board.Options();
    options.env.emplace_back("NO_COLOR", value);
    Tmux tmux(QUAYLOT_BINARY, options);
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    const auto cells = tmux.CaptureWithColours();
    const bool colour = *value == '\0';
    const struct {
      int row, column, fg, bg;  // colours without NO_COLOR
    } looks[] = {
        {7, 1, 0, 7},   // the highlight
        {8, 1, 3, 0},   // a directory
        {2, 1, 14, 0},  // yellow: bright
        {1, 43, 5, 0},
    };
    for (const auto& look : looks) {
      const TmuxCell& cell = cells[static_cast<std::size_t>(look.row - 1)][static_cast<std::size_t>(look.column - 1)];
      const Expected want = Expect(Cell{'x', static_cast<std::uint8_t>(look.bg << 4 | look.fg)}, colour);
      EXPECT_EQ(cell.fg, want.fg) << look.row << "," << look.column;
      EXPECT_EQ(cell.bg, want.bg) << look.row << "," << look.column;
    }
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace quaylot::testing

#endif  // FRAMECHECK_BINARY
