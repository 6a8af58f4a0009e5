// SPDX-License-Identifier: MIT
// Brings a terminal's screen from what it shows to what it should show with as few
// bytes as its description allows: the cheapest cursor move, one combined SGR for a
// change of colours, erases and repeats for runs. Knows the terminal only through the
// sequences it is given, so it is tested without one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal_codes.h"

namespace quaylot {

// How a cell looks on the terminal: colours as the terminal numbers them (-1: its
// default colour) and the attributes it shows.
struct TermStyle {
  std::int8_t fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const TermStyle&) const = default;
};

struct TermCell {
  char32_t glyph = U' ';
  TermStyle style;
  bool operator==(const TermCell&) const = default;
};

class TerminalRenderer {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  using Frame = std::array<TermCell, kColumns * kRows>;

  // `utf8`: glyphs go out as UTF-8, else as single bytes (each below 128). The
  // terminal's width (SetTerminalSize) decides where the cursor stands after the last
  // column has been written.
  TerminalRenderer(TerminalCodes codes, bool utf8);

  void SetTerminalSize(int columns, int rows);
  // What the terminal shows is unknown (start, resize, return from the shell): the
  // next update clears it and draws everything.
  void Invalidate() { valid_ = false; }

  // Appends to `out` what turns the terminal's screen into `frame` with the cursor at
  // (row, column).
  void Update(const Frame& frame, int row, int column, std::string& out);
  // Appends the bytes that leave the terminal in its normal colours, for the end.
  void ResetStyle(std::string& out);

  // A description may list REP for a terminal that ignores it, and many terminals
  // repeat only ASCII glyphs: so nothing is repeated until the terminal has shown that
  // it can, ASCII and glyphs beyond it each on their own. The probe leaves the screen as
  // it is: a cell that has a twin on its right is written again and repeated onto the
  // twin, and the terminal is asked where its cursor is; once for an ASCII cell and, in
  // UTF-8, once more for a glyph beyond ASCII; then the cursor is put back at (row,
  // column). Gives the cursor reports, in the order they will come, that mean the
  // terminal repeated; nullopt when the screen has no such pairs yet (try again after
  // another update).
  struct RepeatReport {
    bool wide = false;  // the report of the glyph beyond ASCII
    int row = 0, column = 0;  // 1-based, as the report gives them
    bool operator==(const RepeatReport&) const = default;
  };
  std::optional<std::vector<RepeatReport>> TestRepeat(int row, int column, std::string& out);
  void AllowRepeat(bool wide, bool on) { (wide ? wide_repeat_ : ascii_repeat_) = on; }
  // Where the cursor stands; nullopt when unknown.
  std::optional<std::pair<int, int>> Cursor() const;

 private:
  struct Shown {
    TermCell cell;
    bool known = false;
  };

  void Clear(const Frame& frame, std::string& out);
  void UpdateRow(const Frame& frame, int row, std::string& out);
  // The steps of a row's update, each from `column` on, giving the column after what it
  // did: past unchanged cells, a run of blanks that look alike, a run of one glyph.
  // `last` is the row's last changed column, `end` the columns that may be written.
  int PassUnchanged(const TermCell* want, int row, int column, std::string& out);
  int WriteBlanks(const TermCell* want, int row, int column, int end, int last, std::string& out);
  int WriteGlyphRun(const TermCell* want, int row, int column, int last, std::string& out);
  // The row's columns that may be written: not the bottom-right cell where writing it
  // would scroll the terminal.
  int WritableColumns(int row) const;
  bool Changed(int row, int column, const TermCell& want) const;
  void Record(int row, int column, const TermCell& cell);
  // Whether the cell may be written as it is in the current style.
  bool Fits(const TermCell& cell) const;
  void MoveTo(int row, int column, std::string& out);
  std::string MoveCodes(int row, int column) const;
  // The shortest of the moves that do not start from the cursor: the terminal's own, and
  // for an ECMA-48 CUP the forms that leave out a parameter of 1.
  std::string MoveFromAnywhere(int row, int column) const;
  void SetStyle(const TermStyle& style, std::string& out);
  std::string StyleCodes(const TermStyle& to) const;
  bool CanErase(const TermStyle& style) const;
  void Glyph(char32_t glyph, std::string& out) const;
  std::size_t GlyphBytes(char32_t glyph) const;
  std::string Repeat(char32_t glyph, int n) const;
  void Advance(int row, int column, int by);
  Shown& At(int row, int column) { return shown_[static_cast<std::size_t>(row * kColumns + column)]; }
  const Shown& At(int row, int column) const { return shown_[static_cast<std::size_t>(row * kColumns + column)]; }

  TerminalCodes codes_;
  bool utf8_;
  bool ansi_styles_ = false;  // every style sequence is an ECMA-48 SGR: they combine
  bool ansi_move_ = false;    // the move is an ECMA-48 CUP: a parameter of 1 may be left out
  std::array<std::string, 16> fg_params_{};
  std::array<std::string, 8> bg_params_{};
  std::string bold_param_, blink_param_, reverse_param_;
  int terminal_columns_ = kColumns, terminal_rows_ = kRows;
  bool valid_ = false;
  bool ascii_repeat_ = false, wide_repeat_ = false;
  std::vector<Shown> shown_;
  std::optional<TermStyle> style_;  // nullopt: unknown
  int cursor_row_ = -1, cursor_column_ = -1;  // -1: unknown
};

// Whether two cells look the same: a blank shows only its background (and, in
// reverse video, its foreground).
bool SameLook(const TermCell& a, const TermCell& b);

}  // namespace quaylot
