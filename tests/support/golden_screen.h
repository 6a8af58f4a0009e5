// SPDX-License-Identifier: MIT
// Whole screens as the operator sees them, kept as files under tests/data/screens and
// compared cell by cell: glyph and colour of each of the 80x25 cells, and the cursor.
//
// A screen file holds 25 rows of glyphs between bars (code page 437 as its Unicode
// glyphs in UTF-8, byte 0 as U+2400), then 25 rows of one colour letter per cell, then
// a line per letter ("a 03 cyan on black": the attribute in hex, background * 16 +
// foreground, +80 for blink, then words for the reader) and "cursor COLUMN ROW".
// Lines starting with # are comments.
//
// QUAYLOT_UPDATE_GOLDEN=1 in the environment makes ExpectGoldenScreen write the files
// from the screens the tests produce instead of comparing them (the tests show as
// skipped); read every rewritten file against the screen's description before keeping it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace quaylot::testing {

// Some rows of a screen as they should read, from `first_row` down.
struct ScreenRows {
  int first_row = 1;
  std::vector<std::string> glyphs;   // one UTF-8 glyph per cell, 80 to a row
  std::vector<std::string> colours;  // one letter per cell, 80 to a row
  std::map<char, std::uint8_t> legend;
  std::optional<std::pair<int, int>> cursor;  // column and row on the whole screen
};

// The screen in the file form described above.
std::string ScreenFileText(const Screen& screen);
// Reads that form back; throws std::runtime_error with the line at fault.
ScreenRows ParseScreenFile(std::string_view text);

// Success when every cell of the given rows (and the cursor, when given) matches; the
// failure names each row that differs, shows both versions of it and the cells apart.
::testing::AssertionResult ScreenShows(const Screen& screen, const ScreenRows& expected);

// Compares the screen with tests/data/screens/NAME.txt, or writes that file when
// QUAYLOT_UPDATE_GOLDEN is set.
void ExpectGoldenScreen(const Screen& screen, std::string_view name);

}  // namespace quaylot::testing
