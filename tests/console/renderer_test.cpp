// SPDX-License-Identifier: MIT
// The renderer's choices that decide how many bytes a key costs, on xterm's sequences:
// one SGR for a change of colours and nothing after the update, the shortest move, an
// erase or a repeat for a run, repeats only once the terminal has shown it can.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaylot {
namespace {

std::string Csi(const std::string& text) { return "\x1b[" + text; }

TerminalCodes XtermCodes() {
  TerminalCodes codes;
  codes.move_to = [](int row, int column) { return Csi(std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H"); };
  codes.column_to = [](int column) { return Csi(std::to_string(column + 1) + "G"); };
  codes.row_to = [](int row) { return Csi(std::to_string(row + 1) + "d"); };
  codes.right = [](int n) { return Csi(std::to_string(n) + "C"); };
  codes.erase_chars = [](int n) { return Csi(std::to_string(n) + "X"); };
  codes.repeat = [](int n) { return Csi(std::to_string(n) + "b"); };
  codes.request_cursor = Csi("6n");
  codes.carriage_return = "\r";
  codes.erase_line = Csi("K");
  codes.clear_screen = Csi("H") + Csi("2J");
  codes.reset = "\x1b(B" + Csi("m");
  for (int n = 0; n < 8; ++n) {
    codes.foreground[static_cast<std::size_t>(n)] = Csi(std::to_string(30 + n) + "m");
    codes.foreground[static_cast<std::size_t>(n + 8)] = Csi(std::to_string(90 + n) + "m");
    codes.background[static_cast<std::size_t>(n)] = Csi(std::to_string(40 + n) + "m");
  }
  codes.erase_keeps_background = true;
  return codes;
}

TermStyle Style(int fg, int bg) { return TermStyle{static_cast<std::int8_t>(fg), static_cast<std::int8_t>(bg)}; }

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : renderer(XtermCodes(), true) {
    for (TermCell& cell : frame) cell = TermCell{U' ', Style(7, 0)};
    std::string ignored;
    renderer.Update(frame, 0, 0, ignored);
  }
  void Put(int row, int column, const std::u32string& text, TermStyle style) {
    for (std::size_t i = 0; i < text.size(); ++i)
      frame[static_cast<std::size_t>(row * 80 + column) + i] = TermCell{text[i], style};
  }
  std::string Update(int row = 0, int column = 0) {
    std::string out;
    renderer.Update(frame, row, column, out);
    return out;
  }

  TerminalRenderer renderer;
  TerminalRenderer::Frame frame;
};

TEST_F(RendererTest, AColourChangeIsOneSgrAndNothingFollowsTheUpdate) {
  Put(6, 0, U"AB", Style(0, 7));
  EXPECT_EQ(Update(6, 2), Csi("7d") + Csi("30;47m") + "AB");
  Put(6, 0, U"AB", Style(6, 0));  // both colours change back: one SGR again
  EXPECT_EQ(Update(6, 2), "\r" + Csi("36;40m") + "AB");
  EXPECT_EQ(Update(6, 2), "") << "an unchanged screen sends nothing";
}

TEST_F(RendererTest, RunsAreErasedOrRepeated) {
  renderer.AllowRepeat(false, true);  // the terminal has shown that it repeats ASCII
  Put(3, 10, std::u32string(30, U'x'), Style(7, 0));
  EXPECT_EQ(Update(3, 40), Csi("4;11H") + "x" + Csi("29b"));
  Put(3, 10, std::u32string(30, U' '), Style(7, 1));
  EXPECT_EQ(Update(3, 40), Csi("11G") + Csi("41m") + Csi("30X") + Csi("41G"));
  // Blanks to the end of the row: one erase of the line, from the first cell that shows
  // differently (a blank shows only its background).
  for (int column = 5; column < 80; ++column) frame[static_cast<std::size_t>(3 * 80 + column)] = TermCell{U' ', Style(3, 0)};
  EXPECT_EQ(Update(3, 5), Csi("11G") + Csi("33;40m") + Csi("K") + Csi("6G"));
}

// A description may list REP for a terminal that ignores it: nothing is repeated until
// the terminal has repeated an ASCII cell, or a glyph beyond ASCII, onto its twin.
TEST_F(RendererTest, NothingRepeatsUntilTheTerminalHasShownItCan) {
  Put(2, 0, std::u32string(40, U'\u2500'), Style(7, 0));
  Put(4, 0, std::u32string(40, U'x'), Style(7, 0));
  const std::string out = Update(2, 40);
  EXPECT_EQ(out.find('b'), std::string::npos) << out;
  std::string line;
  for (int i = 0; i < 40; ++i) line += "\u2500";
  EXPECT_EQ(out, Csi("3d") + line + Csi("5H") + std::string(40, 'x') + Csi("3d"));

  // The probe writes an ASCII cell and a glyph beyond it again, each repeated onto its
  // twin and followed by a question for the cursor; the screen stays as it was.
  std::string probe;
  const auto reports = renderer.TestRepeat(2, 40, probe);
  ASSERT_TRUE(reports.has_value());
  using Report = TerminalRenderer::RepeatReport;
  EXPECT_EQ(*reports, (std::vector<Report>{Report{false, 2, 3}, Report{true, 3, 3}}));
  EXPECT_EQ(probe, Csi("2H") + " " + Csi("1b") + Csi("6n") + Csi("3H") + "\u2500" + Csi("1b") + Csi("6n") + Csi("3;41H"));
  EXPECT_EQ(Update(2, 40), "") << "the probe changed nothing on the screen";

  // Said to repeat ASCII only (tmux): ASCII runs are repeated, other glyphs written out.
  renderer.AllowRepeat(false, true);
  renderer.AllowRepeat(true, false);
  Put(2, 0, std::u32string(40, U'\u2550'), Style(7, 0));
  Put(4, 0, std::u32string(40, U'y'), Style(7, 0));
  std::string doubled;
  for (int i = 0; i < 40; ++i) doubled += "\u2550";
  EXPECT_EQ(Update(2, 40), "\r" + doubled + Csi("5H") + "y" + Csi("39b") + Csi("3d"));
  renderer.AllowRepeat(true, true);
  Put(2, 0, std::u32string(40, U'\u2502'), Style(7, 0));
  EXPECT_EQ(Update(2, 40), "\r\u2502" + Csi("39b"));
}

}  // namespace
}  // namespace quaylot
