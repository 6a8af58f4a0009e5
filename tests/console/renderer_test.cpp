// SPDX-License-Identifier: MIT
// The renderer's choices that decide how many bytes a key costs, on xterm's sequences:
// one SGR for a change of colours and nothing after the update, the shortest move, an
// erase or a repeat for a run, repeats only once the terminal has shown it can; and on
// descriptions that differ from xterm's where those choices branch.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <functional>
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
  codes.bold = Csi("1m");
  codes.blink = Csi("5m");
  codes.reverse = Csi("7m");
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

// The branches that depend on what the terminal's description offers, each on a
// screen that starts blank in grey on black with the cursor at the top left: styles
// sent as separate sequences where they are no SGR, the bottom-right cell a terminal
// would scroll for, the cursor after the last column, and backspaces for short moves
// to the left.
struct Paint {
  int row, column;
  std::u32string text;
  TermStyle style;
};

struct DescriptionCase {
  const char* name;
  std::function<void(TerminalCodes&)> describe;  // changes to xterm's description
  std::vector<Paint> before;                      // on the screen already
  std::vector<Paint> after;                       // what the update brings
  int row, column;                                // the cursor afterwards
  std::string expected;
  int columns = 80, rows = 25;                    // the terminal's size
};

TermStyle Bold(int fg, int bg) {
  TermStyle style = Style(fg, bg);
  style.bold = true;
  return style;
}

void ScoColours(TerminalCodes& codes) {
  for (int n = 0; n < 8; ++n) {
    codes.foreground[static_cast<std::size_t>(n)] = Csi("=" + std::to_string(n) + "F");
    codes.foreground[static_cast<std::size_t>(n + 8)] = Csi("=" + std::to_string(n + 8) + "F");
    codes.background[static_cast<std::size_t>(n)] = Csi("=" + std::to_string(n) + "G");
  }
}

std::string UpdateOnce(TerminalRenderer& renderer, TerminalRenderer::Frame& frame, const std::vector<Paint>& paints,
                       int row, int column) {
  for (const Paint& paint : paints) {
    for (std::size_t i = 0; i < paint.text.size(); ++i)
      frame[static_cast<std::size_t>(paint.row * 80 + paint.column) + i] = TermCell{paint.text[i], paint.style};
  }
  std::string out;
  renderer.Update(frame, row, column, out);
  return out;
}

TEST(RendererDescriptions, WhatEachDescriptionAllowsDecidesTheBytes) {
  const auto none = [](TerminalCodes&) {};
  const auto with_backspace = [](TerminalCodes& codes) { codes.backspace = "\b"; };
  const auto only_cursor_address = [](TerminalCodes& codes) {
    codes.column_to = nullptr;
    codes.row_to = nullptr;
    codes.right = nullptr;
    codes.carriage_return.clear();
    codes.backspace = "\b";
  };
  const auto avoid_last_cell = [](TerminalCodes& codes) { codes.avoid_last_cell = true; };
  const auto sco = [](TerminalCodes& codes) {
    ScoColours(codes);
    codes.reset = Csi("0m") + Csi("10m");
  };
  const std::vector<DescriptionCase> cases = {
      // Styles.
      {"bold on is one parameter", none, {}, {{6, 0, U"A", Bold(7, 0)}}, 6, 1, Csi("7d") + Csi("1m") + "A"},
      {"bold off starts the SGR again from 0", none, {{6, 0, U"A", Bold(7, 0)}}, {{6, 0, U"A", Style(7, 0)}}, 6, 1,
       Csi("7d") + Csi("0;37;40m") + "A"},
      {"colours that are no SGR go one by one", sco, {}, {{6, 0, U"AB", Style(0, 7)}}, 6, 2,
       Csi("7d") + Csi("=0F") + Csi("=7G") + "AB"},
      {"without SGR, bold off is the reset and every colour again", sco, {{6, 0, U"A", Bold(7, 0)}},
       {{6, 0, U"A", Style(7, 0)}}, 6, 1, Csi("7d") + Csi("0m") + Csi("10m") + Csi("=7F") + Csi("=0G") + "A"},
      {"a reset that holds no SGR keeps SGR colours apart",
       [](TerminalCodes& codes) { codes.reset = "\x1b(B"; }, {}, {{6, 0, U"AB", Style(0, 7)}}, 6, 2,
       Csi("7d") + Csi("30m") + Csi("47m") + "AB"},
      // The bottom-right cell and the cursor after the last column.
      {"the bottom-right cell is left alone where writing it would scroll", avoid_last_cell, {},
       {{24, 78, U"YZ", Style(7, 0)}}, 0, 0, Csi("25;79H") + "Y" + Csi("H")},
      {"in a wider terminal it is no bottom-right cell", avoid_last_cell, {}, {{24, 78, U"YZ", Style(7, 0)}}, 0, 0,
       Csi("25;79H") + "YZ" + Csi("H"), 100, 25},
      {"past the last column the cursor is placed anew", none, {}, {{24, 78, U"YZ", Style(7, 0)}}, 0, 0,
       Csi("25;79H") + "YZ" + Csi("H")},
      // Short moves to the left.
      {"three columns back are three backspaces", with_backspace, {}, {{6, 0, U"ABCDEF", Style(7, 0)}}, 6, 3,
       Csi("7d") + "ABCDEF\b\b\b"},
      {"four back: the column move is no longer and stays", with_backspace, {}, {{6, 0, U"ABCDEF", Style(7, 0)}}, 6,
       2, Csi("7d") + "ABCDEF" + Csi("3G")},
      {"without backspace, a column move", none, {}, {{6, 0, U"ABCDEF", Style(7, 0)}}, 6, 3,
       Csi("7d") + "ABCDEF" + Csi("4G")},
      {"with only cursor addressing, two back are two backspaces", only_cursor_address, {},
       {{6, 0, U"ABCDEF", Style(7, 0)}}, 6, 4, Csi("7H") + "ABCDEF\b\b"},
      {"more than four back are never backspaces", only_cursor_address, {}, {{6, 0, U"ABCDEF", Style(7, 0)}}, 6, 1,
       Csi("7H") + "ABCDEF" + Csi("7;2H")},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCodes codes = XtermCodes();
    c.describe(codes);
    TerminalRenderer renderer(codes, true);
    renderer.SetTerminalSize(c.columns, c.rows);
    TerminalRenderer::Frame frame;
    for (TermCell& cell : frame) cell = TermCell{U' ', Style(7, 0)};
    UpdateOnce(renderer, frame, c.before, 0, 0);
    EXPECT_EQ(UpdateOnce(renderer, frame, c.after, c.row, c.column), c.expected);
  }
}

}  // namespace
}  // namespace quaylot
