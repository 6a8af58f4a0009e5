// SPDX-License-Identifier: MIT
#include "support/golden_screen.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/cp437.h"
#include "support/key_text.h"
#include "support/temp_dir.h"

namespace quaylot::testing {
namespace {

// Turns a console screen into a text form, parses that form back, and compares a live screen with
// the parsed rows. Writing goes from cells to glyphs and colour letters; comparing goes the other
// way, taking glyphs back to bytes and letters to attributes through the legend, so that cells are
// matched by value and not as text. Both directions share one glyph mapping, which has to give the
// same result each way. An environment variable decides whether the golden file is rewritten or
// compared.
constexpr std::string_view kNulGlyph = "\u2400";  // byte 0, which would otherwise look like a blank
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Indexed by the low four bits of an attribute for the foreground. A background has three bits, so
// it reaches only the first eight words.
constexpr std::array<std::string_view, 16> kColourWords = {
    "black",   "blue",    "green",    "cyan",    "red",    "magenta",    "brown",  "gray",
    "dk gray", "lt blue", "lt green", "lt cyan", "lt red", "lt magenta", "yellow", "white"};

std::string Glyph(std::uint8_t byte) { return byte == 0 ? std::string(kNulGlyph) : Cp437ToUtf8(byte); }

std::string GlyphRow(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += Glyph(screen.At(column, row).ch);
  return text;
}

// The UTF-8 glyphs of a row taken back to their bytes.
std::vector<std::uint8_t> GlyphBytes(std::string_view row) {
  // Built on first use by inverting Glyph. Counting down from 255 means that if two bytes had the
  // same glyph, the lower byte would be stored last and win.
  static const std::map<std::string, std::uint8_t, std::less<>> bytes_of = [] {
    std::map<std::string, std::uint8_t, std::less<>> table;
    for (int byte = 255; byte >= 0; --byte) table[Glyph(static_cast<std::uint8_t>(byte))] = static_cast<std::uint8_t>(byte);
    return table;
  }();
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < row.size()) {
    const auto lead = static_cast<unsigned char>(row[i]);
    // The lead byte gives the length of a UTF-8 sequence: U+2400 starts with 0xE2, which is below
    // 0xF0 but not below 0xE0, so three bytes are taken. A stray continuation byte gets length 2
    // here and then fails the lookup.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto found = bytes_of.find(row.substr(i, length));
    if (found == bytes_of.end()) throw std::runtime_error("a glyph outside code page 437 in |" + std::string(row) + "|");
    bytes.push_back(found->second);
    i += length;
  }
  return bytes;
}

std::string Describe(std::uint8_t attr) {
  // For example 0x9E has foreground 14, background 1 and the top bit set: "yellow on blue,
  // blinking".
  std::string words = std::string(kColourWords[attr & 0x0F]) + " on " + std::string(kColourWords[(attr >> 4) & 0x07]);
  if (attr & 0x80) words += ", blinking";
  return words;
}

std::string Quote(std::string_view glyphs) { return "|" + std::string(glyphs) + "|"; }

std::string CellText(const Cell& cell) { return "'" + Glyph(cell.ch) + "' " + Hex(cell.attr); }

}  // namespace

std::string ScreenFileText(const Screen& screen) {
  std::string text =
      "# 25 rows of glyphs, the colour letter of every cell, what each letter stands for\n"
      "# (the attribute: background * 16 + foreground, +80 for blink) and the cursor.\n";
  for (int row = 1; row <= kScreenRows; ++row) text += Quote(GlyphRow(screen, row)) + "\n";
  // Letters are given out in the order the attributes first appear, row by row from the top left,
  // so the same screen always yields the same text. `order` keeps that sequence for the legend,
  // since the map itself is sorted by attribute.
  std::map<std::uint8_t, char> letter_of;
  std::vector<std::uint8_t> order;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string letters;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::uint8_t attr = screen.At(column, row).attr;
      if (!letter_of.contains(attr)) {
        // There are 62 letters; a 63rd attribute has none left, and indexing on would run past the
        // end of kLetters.
        if (order.size() == kLetters.size()) throw std::runtime_error("more colours on one screen than letters");
        letter_of[attr] = kLetters[order.size()];
        order.push_back(attr);
      }
      letters += letter_of[attr];
    }
    text += Quote(letters) + "\n";
  }
  for (std::uint8_t attr : order) text += std::string(1, letter_of[attr]) + " " + Hex(attr) + " " + Describe(attr) + "\n";
  text += "cursor " + std::to_string(screen.CursorColumn()) + " " + std::to_string(screen.CursorRow()) + "\n";
  return text;
}

ScreenRows ParseScreenFile(std::string_view text) {
  ScreenRows rows;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
      // Glyph and colour rows look alike, so position tells them apart: the first 25 barred lines
      // are glyphs and the later ones colours. A surplus line lands in the colours and fails the
      // count below.
      auto& into = rows.glyphs.size() < kScreenRows ? rows.glyphs : rows.colours;
      // Only the outer bars are cut off, so a bar drawn on the screen itself survives.
      into.push_back(line.substr(1, line.size() - 2));
    } else if (line.rfind("cursor ", 0) == 0) {
      int column = 0, row = 0;
      if (std::sscanf(line.c_str(), "cursor %d %d", &column, &row) != 2) throw std::runtime_error("bad line: " + line);
      rows.cursor = {column, row};
    } else if (line.size() >= 4 && line[1] == ' ') {
      // Only the two hexadecimal digits count; the colour words after them are ignored. The legend
      // line of the letter c does not clash with the cursor line, as its second character is a
      // blank.
      rows.legend[line[0]] = static_cast<std::uint8_t>(std::stoi(line.substr(2, 2), nullptr, 16));
    } else {
      throw std::runtime_error("bad line: " + line);
    }
  }
  if (rows.glyphs.size() != kScreenRows || rows.colours.size() != kScreenRows) {
    throw std::runtime_error("a screen file needs 25 rows of glyphs and 25 of colours");
  }
  return rows;
}

::testing::AssertionResult ScreenShows(const Screen& screen, const ScreenRows& expected) {
  std::ostringstream report;
  bool same = true;
  for (std::size_t i = 0; i < expected.glyphs.size(); ++i) {
    const int row = expected.first_row + static_cast<int>(i);
    const std::vector<std::uint8_t> bytes = GlyphBytes(expected.glyphs[i]);
    // A missing colour row makes at() throw std::out_of_range instead of reading past the vector.
    const std::string& letters = expected.colours.at(i);
    // The width is checked in decoded bytes, not in UTF-8 length, before the loop below indexes
    // both by column.
    if (bytes.size() != kScreenColumns || letters.size() != kScreenColumns) {
      return ::testing::AssertionFailure() << "expected row " << row << " is not 80 cells wide";
    }
    std::string marks, cells;
    std::string got_letters;
    int differing = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto at = static_cast<std::size_t>(column - 1);
      const auto legend = expected.legend.find(letters[at]);
      if (legend == expected.legend.end()) {
        return ::testing::AssertionFailure() << "row " << row << ": colour letter '" << letters[at] << "' has no legend";
      }
      const Cell want{bytes[at], legend->second};
      const Cell& got = screen.At(column, row);
      char got_letter = '?';
      // Looks the attribute up backwards, for the report only. If several letters stand for one
      // attribute, the last in map order is shown, which may not be the letter in the expected
      // row; the comparison itself uses attributes.
      for (const auto& [letter, attr] : expected.legend)
        if (attr == got.attr) got_letter = letter;
      got_letters += got_letter;
      marks += got == want ? ' ' : '^';
      // The count goes up for each differing cell, but only the first eight are spelled out; with
      // 12 differences the report lists eight and ends with dots.
      if (got != want && ++differing <= 8) {
        cells += "\n    column " + std::to_string(column) + ": want " + CellText(want) + ", got " + CellText(got);
      }
    }
    if (differing == 0) continue;
    same = false;
    report << "\nrow " << row << " differs in " << differing << " cell(s):"
           << "\n  want " << Quote(expected.glyphs[i]) << "  " << Quote(letters)
           << "\n  got  " << Quote(GlyphRow(screen, row)) << "  " << Quote(got_letters)
           << "\n        " << marks << "    " << marks << cells;
    if (differing > 8) report << "\n    ...";
  }
  // Rows without a cursor leave its position unchecked.
  if (expected.cursor) {
    const std::pair<int, int> got{screen.CursorColumn(), screen.CursorRow()};
    if (got != *expected.cursor) {
      same = false;
      report << "\ncursor at column " << got.first << " row " << got.second << ", want column "
             << expected.cursor->first << " row " << expected.cursor->second;
    }
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs (colour letters of the expected legend, ? for none):"
                                       << report.str();
}

void ExpectGoldenScreen(const Screen& screen, std::string_view name) {
  const std::filesystem::path file =
      std::filesystem::path(QUAYLOT_SOURCE_DIR) / "tests/data/screens" / (std::string(name) + ".txt");
  const char* update = std::getenv("QUAYLOT_UPDATE_GOLDEN");
  // Unset, empty and "0" all mean compare; any other value means rewrite.
  if (update != nullptr && *update != '\0' && std::string_view(update) != "0") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ScreenFileText(screen);
    ASSERT_TRUE(out.flush()) << "cannot write " << file;
    // This and the assertion above return from this function only, so the calling test carries on
    // with its next statement.
    GTEST_SKIP() << "rewrote " << file << "; read it before keeping it";
  }
  if (!std::filesystem::exists(file)) {
    ADD_FAILURE() << "no screen file " << file << " (QUAYLOT_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  EXPECT_TRUE(ScreenShows(screen, ParseScreenFile(ReadFileBytes(file)))) << "against " << file;
}

}  // namespace quaylot::testing
