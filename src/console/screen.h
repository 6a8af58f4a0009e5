// SPDX-License-Identifier: MIT
// The PC text screen as a grid of cells: what every screen, panel and the line
// editor draw on. It knows nothing of the terminal; a console backend renders it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quaylot {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // background * 16 + foreground, +128 for blink
  bool operator==(const Cell&) const = default;
};

// A rectangle of the screen in whole-screen coordinates, as Window() takes it.
struct ScreenRect {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
  bool operator==(const ScreenRect&) const = default;
};

// Columns and rows count from 1. The current window is a rectangle in whole-screen
// coordinates; the cursor is kept relative to it, and a position outside it is ignored.
class Screen {
 public:
  Screen();

  // Selects a window and puts the cursor at its top-left corner. Coordinates that do
  // not describe a rectangle on the screen leave the window as it was.
  void Window(int left, int top, int right, int bottom);
  void Window(const ScreenRect& rect) { Window(rect.left, rect.top, rect.right, rect.bottom); }
  void ClrScr();  // fills the window with blanks in the current attribute
  void ClrEol();  // from the cursor to the window's right edge
  void GotoXY(int column, int row);
  int WhereX() const { return cursor_x_; }
  int WhereY() const { return cursor_y_; }

  // A text colour above 15 becomes its low four bits plus blink; a background is
  // taken to its low three bits.
  void TextColor(int colour);
  void TextBackground(int colour);
  std::uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }

  // Writes bytes at the cursor: 7 rings the bell, 8 moves left, 10 moves down, 13 goes
  // to column 1; every other byte is a glyph. Output wraps at the window's right edge
  // and scrolls the window at its bottom.
  void Write(std::string_view bytes);
  void WriteLn(std::string_view bytes);

  // Inspection, for the backends and for tests.
  const Cell& At(int column, int row) const;
  std::string RowText(int row) const;  // the 80 glyph bytes of a screen row
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }
  ScreenRect CurrentWindow() const { return {left_, top_, right_, bottom_}; }
  // Cursor in whole-screen coordinates.
  int CursorColumn() const { return left_ + cursor_x_ - 1; }
  int CursorRow() const { return top_ + cursor_y_ - 1; }

  // Bells rung by written byte 7 since the last TakeBells().
  int TakeBells();
  // Bumped by every change of a cell, so a backend can skip an unchanged screen.
  std::uint64_t Generation() const { return generation_; }

 private:
  void Put(std::uint8_t ch);
  void LineFeed();
  void ScrollUp();
  Cell& CellRef(int column, int row);

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  int cursor_x_ = 1, cursor_y_ = 1;
  std::uint8_t attr_ = 0x07;
  int bells_ = 0;
  std::uint64_t generation_ = 0;
};

// Keeps a screen's window, cursor and colour, and puts them back when it goes out of
// scope: for output drawn elsewhere in passing (a panel, a progress bar, an indicator).
class ScreenStateGuard {
 public:
  explicit ScreenStateGuard(Screen& screen)
      : screen_(screen),
        window_(screen.CurrentWindow()),
        column_(screen.WhereX()),
        row_(screen.WhereY()),
        attr_(screen.TextAttr()) {}
  ~ScreenStateGuard() {
    screen_.Window(window_);
    screen_.GotoXY(column_, row_);
    screen_.SetTextAttr(attr_);
  }
  ScreenStateGuard(const ScreenStateGuard&) = delete;
  ScreenStateGuard& operator=(const ScreenStateGuard&) = delete;

 private:
  Screen& screen_;
  ScreenRect window_;
  int column_, row_;
  std::uint8_t attr_;
};

}  // namespace quaylot
