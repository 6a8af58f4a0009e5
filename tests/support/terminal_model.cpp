// SPDX-License-Identifier: MIT
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "text/cp437.h"

namespace quaylot::testing {

// Interprets a program's output and keeps the grid of cells it leaves. Feed sorts the bytes into
// escape sequences, UTF-8 characters, printable ASCII and controls for Escape, Print and Control,
// and Escape passes CSI sequences on to Csi. They share a zero-based cursor, the delayed-wrap flag
// and the last printed glyph. An unfinished sequence stays in pending_ for the next call, so the
// output may be cut at any byte.
std::string TerminalModel::Feed(std::string_view bytes) {
  std::string answers;
  pending_.append(bytes);
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto c = static_cast<unsigned char>(pending_[i]);
    if (c == 0x1b) {
      const std::size_t used = Escape(i, answers);
      if (used == 0) break;  // the rest of it has not come yet
      i += used;
    } else if (c >= 0x80) {
      const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      if (i + length > pending_.size()) break;
      // The mask keeps the lead byte's payload: for e2 94 80, 0x7f >> 3 is 0x0f and leaves 2, and
      // the next two bytes make it 0x94 and then 0x2500.
      char32_t glyph = c & (0x7f >> length);
      for (std::size_t k = 1; k < length; ++k) glyph = (glyph << 6) | (pending_[i + k] & 0x3f);
      Print(glyph);
      i += length;
    } else if (c >= 0x20 && c < 0x7f) {
      Print(c);
      ++i;
    } else {
      Control(c);
      ++i;
    }
  }
  pending_.erase(0, i);
  return answers;
}

std::string TerminalModel::Row(int row) const {
  std::string text;
  for (char32_t glyph : cells_[static_cast<std::size_t>(row - 1)]) text += static_cast<char>(UnicodeToCp437(glyph).value_or('?'));
  return text;
}

std::string TerminalModel::Screen() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    text += "|";
    for (char c : Row(row)) text += Cp437ToUtf8(static_cast<std::uint8_t>(c));
    text += "|\n";
  }
  return text;
}

void TerminalModel::Clear() {
  for (auto& row : cells_) row.fill(U' ');
}

void TerminalModel::Place(int row, int column) {
  row_ = std::clamp(row, 0, kRows - 1);
  column_ = std::clamp(column, 0, kColumns - 1);
  // Moving the cursor cancels a wrap that is still due, so the next glyph lands where the cursor
  // was put.
  wrap_ = false;
}

void TerminalModel::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // On the last row the screen scrolls instead: the top row is rotated to the bottom and blanked,
  // and the cursor stays.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(U' ');
}

void TerminalModel::Print(char32_t glyph) {
  // A glyph in the last column only sets wrap_, and the line breaks when another glyph follows. A
  // full bottom row therefore does not scroll the screen by itself.
  if (wrap_) {
    column_ = 0;
    LineFeed();
    wrap_ = false;
  }
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = glyph;
  last_ = glyph;
  if (column_ == kColumns - 1) wrap_ = true;
  else ++column_;
}

void TerminalModel::Control(unsigned char c) {
  switch (c) {
    case '\r': Place(row_, 0); break;
    case '\n': LineFeed(); wrap_ = false; break;
    case '\b': Place(row_, column_ - 1); break;
    // Goes to the next multiple of 8, from 5 to 8 and from 8 to 16; Place stops it at the last
    // column.
    case '\t': Place(row_, (column_ / 8 + 1) * 8); break;
    default: break;  // the bell and other controls show nothing
  }
}

std::size_t TerminalModel::Escape(std::size_t at, std::string& answers) {
  if (at + 1 >= pending_.size()) return 0;
  const char kind = pending_[at + 1];
  // A character set choice is three bytes long and is skipped.
  if (kind == '(' || kind == ')') return at + 2 < pending_.size() ? 3 : 0;
  if (kind == ']') {  // a string, to BEL or ST
    for (std::size_t k = at + 2; k < pending_.size(); ++k) {
      if (pending_[k] == '\a') return k - at + 1;
      if (pending_[k] == '\x1b' && k + 1 < pending_.size() && pending_[k + 1] == '\\') return k - at + 2;
    }
    return 0;
  }
  if (kind != '[') return 2;
  // Parameters run up to the first byte from 0x40 to 0x7e, which names the command.
  std::size_t end = at + 2;
  while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7e)) ++end;
  if (end >= pending_.size()) return 0;
  Csi(pending_.substr(at + 2, end - at - 2), pending_[end], answers);
  return end - at + 1;
}

void TerminalModel::Csi(const std::string& params, char final, std::string& answers) {
  if (!params.empty() && (params[0] == '?' || params[0] == '>')) return;  // modes
  std::vector<int> p;
  std::string number;
  // The added semicolon closes the last number, so p has at least one entry: "" gives {0} and
  // "5;10" gives {5, 10}.
  for (char c : params + ";") {
    if (c == ';') {
      p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += c;
    }
  }
  // A missing or zero count means 1. K, J and n test p[0] itself, where 0 has its own meaning.
  const int n = std::max(p[0], 1);
  auto& line = cells_[static_cast<std::size_t>(row_)];
  switch (final) {
    // Positions arrive counted from 1: "5;10" goes to row_ 4, column_ 9.
    case 'H': case 'f': Place(n - 1, std::max(p.size() > 1 ? p[1] : 1, 1) - 1); break;
    case 'd': Place(n - 1, column_); break;
    case 'G': case '`': Place(row_, n - 1); break;
    case 'C': Place(row_, column_ + n); break;
    case 'D': Place(row_, column_ - n); break;
    case 'A': Place(row_ - n, column_); break;
    case 'B': Place(row_ + n, column_); break;
    case 'X': std::fill(line.begin() + column_, line.begin() + std::min(column_ + n, kColumns), U' '); break;
    case 'K':
      if (p[0] == 0) std::fill(line.begin() + column_, line.end(), U' ');
      break;
    case 'J':
      if (p[0] == 2) Clear();
      break;
    case 'b':
      ++repeats_seen_;
      if (repeats_) {
        for (int k = 0; k < n; ++k) Print(last_);
      }
      break;
    case 'n':
      if (p[0] == 6) answers += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
      break;
    default: break;  // colours and modes change no cell
  }
}

}  // namespace quaylot::testing
