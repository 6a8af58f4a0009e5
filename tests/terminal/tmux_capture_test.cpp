// SPDX-License-Identifier: MIT
// The e2e harness reads colours from tmux's capture: one attribute state runs from
// the top of the capture across line ends, as tmux sends only the changes.
#include <gtest/gtest.h>

#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(ColourCapture, StateRunsAcrossLinesAndColoursBecomePcColours) {
  const std::string capture =
      "\x1b[34m\x1b[41ma\xE2\x95\x94\n"  // blue on red, then a box corner
      "b\x1b[0mc\n"                       // still blue on red; then the defaults
      "\x1b[1;33md\x1b[22m\x1b[93;5me\x1b[25;7mf\x1b[0m\x1b[38;5;12m\x1b[48;5;6mg\x1b[39;49mh\n";
  const auto cells = ParseColourCapture(capture, 5, 4);
  const struct {
    int row, column;
    std::uint8_t ch;
    int fg, bg;
    bool blink;
  } expected[] = {
      {0, 0, 'a', 1, 4, false},  {0, 1, 0xC9, 1, 4, false}, {1, 0, 'b', 1, 4, false},
      {1, 1, 'c', 7, 0, false},  {2, 0, 'd', 14, 0, false},  // bold brown is yellow, as on a PC
      {2, 1, 'e', 14, 0, true},  {2, 2, 'f', 0, 14, false},  // reverse swaps the colours
      {2, 3, 'g', 9, 3, false},  {2, 4, 'h', 7, 0, false},
      {3, 0, ' ', 7, 0, false},  // past the end: blank, normal colours
  };
  for (const auto& e : expected) {
    const TmuxCell& cell = cells[e.row][e.column];
    EXPECT_EQ(cell.ch, e.ch) << e.row << "," << e.column;
    EXPECT_EQ(cell.fg, e.fg) << e.row << "," << e.column;
    EXPECT_EQ(cell.bg, e.bg) << e.row << "," << e.column;
    EXPECT_EQ(cell.blink, e.blink) << e.row << "," << e.column;
  }
  EXPECT_EQ(cells[0][0].Attr(), 0x41);
  EXPECT_EQ(cells[2][1].Attr(), 0x8E);
}

}  // namespace
}  // namespace quaylot::testing
