// SPDX-License-Identifier: MIT
// The renderer's cheapest moves to the start of a row: a carriage return and a line feed
// to the next row, an ECMA-48 CUP without its column of 1 further away. A tty may send
// each line feed as CR LF (ONLCR): the screens must come out the same either way.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/renderer.h"
#include "support/terminal_model.h"

namespace quaylot {
namespace {

std::string Csi(const std::string& text) { return "\x1b[" + text; }
std::string Number(int n) { return std::to_string(n); }

// xterm's sequences as its description gives them, cud1 (a line feed) among them.
TerminalCodes XtermMoves() {
  TerminalCodes codes;
  codes.move_to = [](int row, int column) { return Csi(Number(row + 1) + ";" + Number(column + 1) + "H"); };
  codes.column_to = [](int column) { return Csi(Number(column + 1) + "G"); };
  codes.row_to = [](int row) { return Csi(Number(row + 1) + "d"); };
  codes.right = [](int n) { return Csi(Number(n) + "C"); };
  codes.left = [](int n) { return Csi(Number(n) + "D"); };
  codes.up = [](int n) { return Csi(Number(n) + "A"); };
  codes.down = [](int n) { return Csi(Number(n) + "B"); };
  codes.erase_chars = [](int n) { return Csi(Number(n) + "X"); };
  codes.carriage_return = "\r";
  codes.down_one = "\n";
  codes.backspace = "\b";
  codes.erase_line = Csi("K");
  codes.clear_screen = Csi("H") + Csi("2J");
  codes.reset = Csi("m");
  codes.erase_keeps_background = true;
  return codes;
}

TerminalRenderer::Frame Blank() {
  TerminalRenderer::Frame frame;
  frame.fill(TermCell{U' ', TermStyle{}});
  return frame;
}

TEST(RendererMoves, TheStartOfARowIsReachedTheShortestWay) {
  struct MoveCase {
    const char* name;
    int from_row, from_column, row;
    std::string bytes;
  };
  const MoveCase cases[] = {
      {"the next row", 6, 30, 7, "\r\n"},
      {"the next row, from its first column", 6, 0, 7, "\n"},
      {"a row further down", 6, 30, 19, Csi("20H")},
      {"a row above", 6, 30, 2, Csi("3H")},
      {"the top row", 6, 30, 0, Csi("H")},
      {"the same row", 6, 30, 6, "\r"},
  };
  for (const MoveCase& c : cases) {
    TerminalRenderer renderer(XtermMoves(), true);
    const TerminalRenderer::Frame frame = Blank();
    std::string out;
    renderer.Update(frame, c.from_row, c.from_column, out);
    out.clear();
    renderer.Update(frame, c.row, 0, out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
  // Without a line feed among its moves, the next row is reached as before.
  TerminalCodes codes = XtermMoves();
  codes.down_one.clear();
  TerminalRenderer renderer(codes, true);
  std::string out;
  renderer.Update(Blank(), 6, 30, out);
  out.clear();
  renderer.Update(Blank(), 7, 0, out);
  EXPECT_EQ(out, Csi("8H"));
}

// A seeded walk of screens whose changes start and end anywhere, rendered into a model
// terminal that takes each line feed as it is and one that turns it into CR LF.
TEST(RendererMoves, ScreensComeOutWholeWhateverTheTtyDoesWithALineFeed) {
  for (const bool onlcr : {false, true}) {
    std::mt19937 random(7);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    TerminalRenderer renderer(XtermMoves(), false);
    testing::TerminalModel terminal(false);
    TerminalRenderer::Frame frame = Blank();
    for (int step = 0; step < 300; ++step) {
      for (int edit = pick(1, 8); edit > 0; --edit) {
        const int row = pick(0, 24), column = pick(0, 79), length = pick(1, 80 - column);
        const char glyph = static_cast<char>(pick(0, 3) == 0 ? ' ' : pick('a', 'z'));
        for (int k = 0; k < length; ++k) frame[static_cast<std::size_t>(row * 80 + column + k)] = TermCell{char32_t(glyph), {}};
      }
      // The bottom-right cell stays blank: writing it would scroll a real terminal.
      frame.back() = TermCell{U' ', {}};
      std::string out;
      renderer.Update(frame, pick(0, 24), pick(0, 1) == 0 ? 0 : pick(0, 78), out);
      if (onlcr) {
        for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 2)) out.insert(at, "\r");
      }
      terminal.Feed(out);
      for (int row = 0; row < 25; ++row) {
        std::string want;
        for (int column = 0; column < 80; ++column) want += static_cast<char>(frame[static_cast<std::size_t>(row * 80 + column)].glyph);
        ASSERT_EQ(terminal.Row(row + 1), want) << "row " << row + 1 << " after step " << step << (onlcr ? " (CR LF)" : "")
                                               << "\n" << terminal.Screen();
      }
    }
  }
}

}  // namespace
}  // namespace quaylot
