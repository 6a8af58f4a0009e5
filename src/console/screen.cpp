// SPDX-License-Identifier: MIT
#include "console/screen.h"

namespace quaylot {

Screen::Screen() { cells_.fill(Cell{' ', 0x07}); }

void Screen::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    // Returning before any assignment keeps the old cursor as well as the old window.
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_x_ = 1;
  cursor_y_ = 1;
}

// Takes whole-screen coordinates and checks nothing: callers stay inside the window, which
// Window() keeps on the screen. Column 80 of row 25 gives index 24 * 80 + 79 = 1999, the last
// cell.
Cell& Screen::CellRef(int column, int row) {
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

// A position off the screen reads as a default blank, so RowText() of such a row gives 80 spaces.
const Cell& Screen::At(int column, int row) const {
  static const Cell outside{};
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return outside;
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(At(column, row).ch);
  return text;
}

void Screen::ClrScr() {
  for (int row = top_; row <= bottom_; ++row)
    for (int column = left_; column <= right_; ++column) CellRef(column, row) = Cell{' ', attr_};
  ++generation_;
  cursor_x_ = 1;
  cursor_y_ = 1;
}

void Screen::ClrEol() {
  const int row = CursorRow();
  for (int column = CursorColumn(); column <= right_; ++column) CellRef(column, row) = Cell{' ', attr_};
  ++generation_;
}

void Screen::GotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
  cursor_x_ = column;
  cursor_y_ = row;
}

void Screen::TextColor(int colour) {
  // The mask keeps the background but drops an earlier blink: colour 14 turns 0x9F into 0x1E.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F));
  if (colour > 15) attr_ = static_cast<std::uint8_t>(attr_ | 0x80);
}

void Screen::TextBackground(int colour) {
  // Blink and foreground survive here: colour 12 is cut to 4 and turns 0x9E into 0xCE.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Screen::ScrollUp() {
  // Going downwards copies each row before it is overwritten; a one-row window skips this and is
  // just blanked.
  for (int row = top_; row < bottom_; ++row)
    for (int column = left_; column <= right_; ++column) CellRef(column, row) = CellRef(column, row + 1);
  for (int column = left_; column <= right_; ++column) CellRef(column, bottom_) = Cell{' ', attr_};
  ++generation_;
}

void Screen::LineFeed() {
  if (cursor_y_ < bottom_ - top_ + 1) {
    ++cursor_y_;
  } else {
    ScrollUp();
  }
}

void Screen::Put(std::uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 8:
      // Stops at column 1 and erases nothing.
      if (cursor_x_ > 1) --cursor_x_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursor_x_ = 1;
      return;
    default:
      break;
  }
  CellRef(CursorColumn(), CursorRow()) = Cell{ch, attr_};
  ++generation_;
  // The wrap comes at once, keeping the cursor inside the window: a glyph in the bottom-right cell
  // scrolls immediately, and WriteLn() of exactly one full line leaves an empty row after it.
  if (++cursor_x_ > right_ - left_ + 1) {
    cursor_x_ = 1;
    LineFeed();
  }
}

void Screen::Write(std::string_view bytes) {
  for (char c : bytes) Put(static_cast<std::uint8_t>(c));
}

void Screen::WriteLn(std::string_view bytes) {
  Write(bytes);
  Put(13);
  Put(10);
}

int Screen::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

}  // namespace quaylot
