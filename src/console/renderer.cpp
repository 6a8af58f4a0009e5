// SPDX-License-Identifier: MIT
#include "console/renderer.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace quaylot {
namespace {

// Writes a short output that turns what the terminal shows into a wanted frame. shown_ holds what
// each cell is known to show, cursor_row_ and cursor_column_ the cursor (-1 when unknown) and
// style_ the style in force (empty when unknown). Codes that change one of these have to be
// matched by an update here, or later differences are taken from a wrong picture. Update clears
// first when the picture is not valid, then UpdateRow covers the changed span of each row with
// blanks, glyph runs and steps over unchanged cells. Rows and columns count from 0.
constexpr std::string_view kCsi = "\x1b[";

// The parameters of an ECMA-48 SGR (ESC [ params m), or nullopt for any other text.
std::optional<std::string> SgrParams(const std::string& text) {
  if (text.size() < 3 || !text.starts_with(kCsi) || text.back() != 'm') return std::nullopt;
  std::string params = text.substr(2, text.size() - 3);
  if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
  return params;
}

std::string Call(const std::function<std::string(int)>& code, int n) { return code ? code(n) : std::string(); }

// The shortest non-empty text of the candidates; empty when none is non-empty.
const std::string& Shortest(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return b.size() < a.size() ? b : a;
}

bool IsBlank(const TermCell& cell) { return cell.glyph == U' '; }

}  // namespace

// A blank shows no foreground, so only what fills its cell counts: the background, or under
// reverse the foreground, with bold because it may change that color. A blank in yellow on blue
// therefore looks like one in white on blue and need not be rewritten.
bool SameLook(const TermCell& a, const TermCell& b) {
  if (a.glyph != b.glyph) return false;
  if (!IsBlank(a)) return a.style == b.style;
  if (a.style.reverse != b.style.reverse) return false;
  if (a.style.reverse) return a.style.fg == b.style.fg && a.style.bold == b.style.bold;
  return a.style.bg == b.style.bg;
}

TerminalRenderer::TerminalRenderer(TerminalCodes codes, bool utf8)
    : codes_(std::move(codes)), utf8_(utf8), shown_(static_cast<std::size_t>(kColumns * kRows)) {
  // Style sequences combine into one SGR only when every one of them is an SGR and the
  // reset clears SGR state (it may also reset the character set: sent in full once).
  ansi_styles_ = codes_.reset.find("\x1b[m") != std::string::npos || codes_.reset.find("\x1b[0m") != std::string::npos;
  auto param = [&](const std::string& text, std::string& into) {
    if (text.empty()) return;
    if (auto params = SgrParams(text)) into = *params;
    else ansi_styles_ = false;
  };
  for (std::size_t i = 0; i < codes_.foreground.size(); ++i) param(codes_.foreground[i], fg_params_[i]);
  for (std::size_t i = 0; i < codes_.background.size(); ++i) param(codes_.background[i], bg_params_[i]);
  param(codes_.bold, bold_param_);
  param(codes_.blink, blink_param_);
  param(codes_.reverse, reverse_param_);
  // Trying three positions shows whether move_to writes the ECMA-48 form with 1-based numbers;
  // only then may MoveFromAnywhere use its shorter form.
  ansi_move_ = codes_.move_to && codes_.move_to(4, 0) == "\x1b[5;1H" && codes_.move_to(0, 6) == "\x1b[1;7H" &&
               codes_.move_to(11, 22) == "\x1b[12;23H";
}

void TerminalRenderer::SetTerminalSize(int columns, int rows) {
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  Invalidate();
}

std::optional<std::pair<int, int>> TerminalRenderer::Cursor() const {
  if (cursor_row_ < 0 || cursor_column_ < 0) return std::nullopt;
  return std::make_pair(cursor_row_, cursor_column_);
}

// An erase fills cells with the background at most, so a reversed blank has to be written as a
// space, and so has a colored one unless the terminal erases in the current background.
bool TerminalRenderer::CanErase(const TermStyle& style) const {
  return !style.reverse && (style.bg < 0 || codes_.erase_keeps_background);
}

std::size_t TerminalRenderer::GlyphBytes(char32_t glyph) const {
  if (!utf8_ || glyph < 0x80) return 1;
  return glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

// n counts the copies after a glyph already written. Empty means that repeating cannot be used, be
// it for this class of glyph, for this terminal or for n below 1.
std::string TerminalRenderer::Repeat(char32_t glyph, int n) const {
  if (n < 1 || !(glyph >= 0x80 ? wide_repeat_ : ascii_repeat_)) return {};
  return Call(codes_.repeat, n);
}

void TerminalRenderer::Glyph(char32_t glyph, std::string& out) const {
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (!utf8_) {
    out += '?';
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else if (glyph < 0x10000) {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (glyph >> 18));
    out += static_cast<char>(0x80 | ((glyph >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

std::string TerminalRenderer::StyleCodes(const TermStyle& to) const {
  const bool known = style_.has_value();
  const TermStyle from = known ? *style_ : TermStyle{};
  if (known && from == to) return {};
  // The codes used here only turn things on, so dropping an attribute or a color takes a reset,
  // after which all that the new style has is sent again.
  const bool turns_off = !known || (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse) ||
                         (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0);
  // What `to` needs on top of the state it starts from (a reset one when turning off).
  const TermStyle base = turns_off ? TermStyle{} : from;
  std::vector<const std::string*> params;
  std::string codes;
  auto need = [&](bool on, const std::string& param, const std::string& code) {
    if (!on) return;
    if (ansi_styles_) params.push_back(&param);
    else codes += code;
  };
  need(to.bold && !base.bold, bold_param_, codes_.bold);
  need(to.blink && !base.blink, blink_param_, codes_.blink);
  need(to.reverse && !base.reverse, reverse_param_, codes_.reverse);
  // The arguments are evaluated even when the color is not needed; the mask keeps a default color
  // of -1 within the array, as 15.
  need(to.fg >= 0 && to.fg != base.fg, fg_params_[static_cast<std::size_t>(to.fg & 15)],
       codes_.foreground[static_cast<std::size_t>(to.fg & 15)]);
  need(to.bg >= 0 && to.bg != base.bg, bg_params_[static_cast<std::size_t>(to.bg & 7)],
       codes_.background[static_cast<std::size_t>(to.bg & 7)]);
  if (!ansi_styles_) return (turns_off ? codes_.reset : std::string()) + codes;

  std::string sgr;
  if (!known) {
    sgr = codes_.reset;  // in full, for whatever else it resets
    if (params.empty()) return sgr;
  }
  sgr += kCsi;
  // From bold to plain with a foreground, the 0 and the color go out as one SGR, such as ESC [ 0 ;
  // 33 m. With no parameters, ESC [ m is itself the reset.
  if (known && turns_off) sgr += params.empty() ? "" : "0;";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) sgr += ';';
    sgr += *params[i];
  }
  return sgr + "m";
}

void TerminalRenderer::SetStyle(const TermStyle& style, std::string& out) {
  out += StyleCodes(style);
  style_ = style;
}

void TerminalRenderer::ResetStyle(std::string& out) {
  out += codes_.reset;
  style_ = TermStyle{};
}

// The absolute move, right wherever the cursor is. At column 0 the ECMA-48 form may leave out
// parameters that are 1: row 5 is ESC [ 6 H and row 0 just ESC [ H.
std::string TerminalRenderer::MoveFromAnywhere(int row, int column) const {
  std::string move = codes_.move_to(row, column);
  if (ansi_move_ && column == 0) move = Shortest(move, std::string(kCsi) + (row > 0 ? std::to_string(row + 1) : "") + "H");
  return move;
}

// Sends nothing and changes nothing, so callers also use its size as the price of a move. Relative
// moves compete with the absolute one only from a known cursor. Where a needed direction ends up
// with an empty text, the terminal has no code for it and only the absolute move is left.
std::string TerminalRenderer::MoveCodes(int row, int column) const {
  if (cursor_row_ < 0 || cursor_column_ < 0) return MoveFromAnywhere(row, column);
  if (row == cursor_row_ && column == cursor_column_) return {};
  std::string horizontal;
  if (column != cursor_column_) {
    horizontal = Call(codes_.column_to, column);
    if (column == 0) horizontal = Shortest(horizontal, codes_.carriage_return);
    if (column > cursor_column_) horizontal = Shortest(horizontal, Call(codes_.right, column - cursor_column_));
    if (column < cursor_column_) {
      horizontal = Shortest(horizontal, Call(codes_.left, cursor_column_ - column));
      if (!codes_.backspace.empty() && cursor_column_ - column <= 4) {
        std::string back;
        for (int i = column; i < cursor_column_; ++i) back += codes_.backspace;
        horizontal = Shortest(horizontal, back);
      }
    }
    if (horizontal.empty()) return MoveFromAnywhere(row, column);
  }
  std::string vertical;
  if (row != cursor_row_) {
    vertical = Call(codes_.row_to, row);
    if (row > cursor_row_) vertical = Shortest(vertical, Call(codes_.down, row - cursor_row_));
    if (row < cursor_row_) vertical = Shortest(vertical, Call(codes_.up, cursor_row_ - row));
    if (vertical.empty()) return MoveFromAnywhere(row, column);
  }
  // Where two moves cost the same, the terminal's own move wins.
  std::string move = Shortest(codes_.move_to(row, column), horizontal + vertical);
  move = Shortest(move, MoveFromAnywhere(row, column));
  // To the start of the next row: a carriage return and a row down, which stays right
  // where a tty sends a line feed as CR LF.
  if (column == 0 && row == cursor_row_ + 1 && row < terminal_rows_ && !codes_.down_one.empty() && !codes_.carriage_return.empty()) {
    move = Shortest(move, (cursor_column_ != 0 ? codes_.carriage_return : std::string()) + codes_.down_one);
  }
  return move;
}

void TerminalRenderer::MoveTo(int row, int column, std::string& out) {
  out += MoveCodes(row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalRenderer::Advance(int row, int column, int by) {
  cursor_row_ = row;
  cursor_column_ = column + by;
  // At the right margin the terminal waits to wrap: where the cursor stands is its
  // own business until it is placed again.
  if (cursor_column_ >= terminal_columns_) cursor_row_ = cursor_column_ = -1;
}

void TerminalRenderer::Clear(const Frame& frame, std::string& out) {
  // Clear in the style most blanks need, so that they need nothing more.
  std::array<int, 256> counts{};
  // A default background of -1 counts as 0, and reverse adds 16: reversed with background 4 is 21.
  auto key = [](const TermStyle& s) { return static_cast<std::size_t>(((s.bg + 1) & 15) | (s.reverse ? 16 : 0)); };
  TermStyle best;
  int best_count = -1;
  for (const TermCell& cell : frame) {
    if (!IsBlank(cell)) continue;
    if (++counts[key(cell.style)] > best_count) {
      best_count = counts[key(cell.style)];
      best = cell.style;
    }
  }
  style_.reset();
  const bool erase = !codes_.clear_screen.empty() && CanErase(best);
  SetStyle(erase ? best : TermStyle{}, out);
  if (!codes_.clear_screen.empty()) {
    out += codes_.clear_screen;
    cursor_row_ = cursor_column_ = 0;
  } else {
    cursor_row_ = cursor_column_ = -1;
  }
  // Without a usable erase the cells are marked unknown, so the update that follows treats them
  // all as changed.
  for (Shown& shown : shown_) shown = Shown{TermCell{U' ', *style_}, erase};
}

void TerminalRenderer::Update(const Frame& frame, int row, int column, std::string& out) {
  if (!valid_) {
    Clear(frame, out);
    valid_ = true;
  }
  for (int r = 0; r < kRows; ++r) UpdateRow(frame, r, out);
  MoveTo(row, column, out);
}

// Writes a glyph over itself and asks the terminal to repeat it once onto a twin cell, so the
// screen stays right whether or not that works; the cursor report tells which. Sends nothing and
// gives nullopt unless every class of glyph to be tested has a twin on the screen.
std::optional<std::vector<TerminalRenderer::RepeatReport>> TerminalRenderer::TestRepeat(int row, int column,
                                                                                        std::string& out) {
  if (!valid_ || !codes_.repeat || codes_.request_cursor.empty()) return std::nullopt;
  // A cell and its twin on the right, both shown as they should be: not on the top row,
  // where a report would read as a modified F3 key, and away from the right margin,
  // where both outcomes leave the cursor in the same place.
  const auto twin = [&](bool wide) -> std::optional<std::pair<int, int>> {
    for (int r = 1; r < kRows; ++r) {
      for (int c = 0; c + 2 < std::min(kColumns, terminal_columns_); ++c) {
        const Shown& here = At(r, c);
        const Shown& next = At(r, c + 1);
        if (here.known && next.known && (here.cell.glyph >= 0x80) == wide && here.cell == next.cell) return std::pair{r, c};
      }
    }
    return std::nullopt;
  };
  std::vector<std::pair<bool, std::pair<int, int>>> pairs;
  if (const auto ascii = twin(false)) pairs.emplace_back(false, *ascii);
  if (utf8_) {
    if (const auto wide = twin(true)) pairs.emplace_back(true, *wide);
  }
  if (pairs.size() != (utf8_ ? 2u : 1u)) return std::nullopt;
  std::vector<RepeatReport> reports;
  for (const auto& [wide, at] : pairs) {
    const auto [r, c] = at;
    const Shown& here = At(r, c);
    MoveTo(r, c, out);
    SetStyle(here.cell.style, out);
    Glyph(here.cell.glyph, out);
    out += Call(codes_.repeat, 1);
    out += codes_.request_cursor;
    cursor_row_ = cursor_column_ = -1;
    // The 1-based place reported when repeat works: from c = 10, the glyph and its copy leave the
    // cursor at column 13, and 12 would mean the copy was not made.
    reports.push_back(RepeatReport{wide, r + 1, c + 3});
  }
  MoveTo(row, column, out);
  return reports;
}

bool TerminalRenderer::Changed(int row, int column, const TermCell& want) const {
  const Shown& shown = At(row, column);
  return !shown.known || !SameLook(shown.cell, want);
}

void TerminalRenderer::Record(int row, int column, const TermCell& cell) { At(row, column) = Shown{cell, true}; }

// Whether the cell comes out right in the style in force, with no style codes. A blank needs only
// the same look, so a different foreground does not matter unless reversed.
bool TerminalRenderer::Fits(const TermCell& cell) const {
  if (!style_) return false;
  return IsBlank(cell) ? SameLook(TermCell{U' ', *style_}, cell) : *style_ == cell.style;
}

// Writing the bottom right cell scrolls some terminals; there it is left out and may differ from
// the frame.
int TerminalRenderer::WritableColumns(int row) const {
  const bool scrolls = codes_.avoid_last_cell && row == terminal_rows_ - 1 && terminal_columns_ == kColumns;
  return scrolls ? kColumns - 1 : kColumns;
}

void TerminalRenderer::UpdateRow(const Frame& frame, int row, std::string& out) {
  const TermCell* want = &frame[static_cast<std::size_t>(row * kColumns)];
  const int end = WritableColumns(row);
  int first = -1, last = -1;
  for (int c = 0; c < end; ++c) {
    if (!Changed(row, c, want[c])) continue;
    if (first < 0) first = c;
    last = c;
  }
  if (first < 0) return;
  // Each helper returns the next column to handle, always beyond c; WriteBlanks may return
  // kColumns, past last, when it erased to the line end.
  for (int c = first; c <= last;) {
    if (!Changed(row, c, want[c])) c = PassUnchanged(want, row, c, out);
    else if (IsBlank(want[c])) c = WriteBlanks(want, row, c, end, last, out);
    else c = WriteGlyphRun(want, row, c, last, out);
  }
}

// The scan has no bound of its own: it ends because UpdateRow calls this only before last, which
// is a changed cell.
int TerminalRenderer::PassUnchanged(const TermCell* want, int row, int column, std::string& out) {
  // Moves past them, or writes them again when that is cheaper.
  int next = column;
  while (!Changed(row, next, want[next])) ++next;
  std::size_t rewrite = 0;
  // Rewriting works only from where the cursor stands; otherwise nothing is sent, and the next
  // writer moves to its own column.
  bool can_rewrite = cursor_row_ == row && cursor_column_ == column;
  for (int k = column; k < next && can_rewrite; ++k) {
    can_rewrite = Fits(want[k]);
    rewrite += GlyphBytes(want[k].glyph);
  }
  // Three unchanged letters cost 3 bytes against 4 for ESC [ 3 C, so they are written again.
  // style_ is recorded rather than the wanted style, since a blank may have gone out in another
  // one that looks the same.
  if (can_rewrite && rewrite <= MoveCodes(row, next).size()) {
    for (int k = column; k < next; ++k) Glyph(want[k].glyph, out), Record(row, k, TermCell{want[k].glyph, *style_});
    Advance(row, column, next - column);
  }
  return next;
}

int TerminalRenderer::WriteBlanks(const TermCell* want, int row, int column, int end, int last, std::string& out) {
  // A run of blanks that look alike: spaces, one erase, or a repeated space.
  const TermCell& cell = want[column];
  int run_end = column;
  while (run_end + 1 < end && IsBlank(want[run_end + 1]) && SameLook(want[run_end + 1], cell)) ++run_end;
  const bool to_line_end = run_end == kColumns - 1;
  // The run may go on past last over blanks that are already right, which helps only an erase to
  // the line end; the other ways stop at last. With changes in columns 60 to 70, n is 11 however
  // long the run is.
  const int n = std::min(run_end, last) - column + 1;
  const TermStyle style = Fits(cell) ? *style_ : cell.style;
  MoveTo(row, column, out);
  SetStyle(style, out);
  const std::string erase_line = CanErase(style) && to_line_end ? codes_.erase_line : std::string();
  if (!erase_line.empty() && erase_line.size() < static_cast<std::size_t>(n)) {
    out += erase_line;
    for (int k = column; k < kColumns; ++k) Record(row, k, TermCell{U' ', style});
    return kColumns;
  }
  const std::string erase = CanErase(style) ? Call(codes_.erase_chars, n) : std::string();
  const std::string repeat = Repeat(U' ', n - 1);
  const bool more = column + n <= last;
  // An erase leaves the cursor where it was, so the move over the erased cells is part of its
  // price. Erasing 20 cells with ESC [ 20 X and passing them with ESC [ 20 C takes 10 bytes
  // against 20 spaces. SIZE_MAX marks a way that cannot be used here and so cannot win.
  const std::size_t erase_cost = erase.empty() ? SIZE_MAX : erase.size() + (more ? MoveCodes(row, column + n).size() : 0);
  const std::size_t repeat_cost = repeat.empty() ? SIZE_MAX : 1 + repeat.size();
  if (erase_cost < static_cast<std::size_t>(n) && erase_cost <= repeat_cost) {
    out += erase;
  } else if (repeat_cost < static_cast<std::size_t>(n)) {
    out += ' ';
    out += repeat;
    Advance(row, column, n);
  } else {
    out.append(static_cast<std::size_t>(n), ' ');
    Advance(row, column, n);
  }
  for (int k = column; k < column + n; ++k) Record(row, k, TermCell{U' ', style});
  return column + n;
}

int TerminalRenderer::WriteGlyphRun(const TermCell* want, int row, int column, int last, std::string& out) {
  // A run of one glyph in one style: written once and repeated where that is shorter.
  const TermCell& cell = want[column];
  int n = 1;
  while (column + n <= last && want[column + n] == cell) ++n;
  MoveTo(row, column, out);
  SetStyle(cell.style, out);
  const std::size_t bytes = GlyphBytes(cell.glyph);
  const std::string repeat = Repeat(cell.glyph, n - 1);
  // Ten U+2500 take 30 bytes written out, but 7 as one glyph of 3 bytes and ESC [ 9 b.
  if (!repeat.empty() && bytes + repeat.size() < bytes * static_cast<std::size_t>(n)) {
    Glyph(cell.glyph, out);
    out += repeat;
  } else {
    for (int k = 0; k < n; ++k) Glyph(cell.glyph, out);
  }
  for (int k = column; k < column + n; ++k) Record(row, k, cell);
  Advance(row, column, n);
  return column + n;
}

}  // namespace quaylot
