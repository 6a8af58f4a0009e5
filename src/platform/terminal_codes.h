// SPDX-License-Identifier: MIT
// The sequences of one terminal, as its description (terminfo) gives them: plain data
// for the renderer, which knows the terminal only through them.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace quaylot {

// A function that is empty, or returns an empty text, means the terminal has no such
// sequence. Rows and columns count from 0.
struct TerminalCodes {
  std::function<std::string(int row, int column)> move_to;  // needed
  std::function<std::string(int column)> column_to;
  std::function<std::string(int row)> row_to;
  std::function<std::string(int n)> right, left, up, down;
  std::function<std::string(int n)> erase_chars;
  // Repeats the glyph just written n more times.
  std::function<std::string(int n)> repeat;
  std::string request_cursor;  // asks for a cursor position report
  std::string carriage_return, backspace, erase_line, clear_screen;
  // Down one row; often a line feed, which a tty may send as CR LF: so it is used only
  // after a carriage return.
  std::string down_one;
  std::string reset, bold, blink, reverse;
  std::array<std::string, 16> foreground{};  // empty: no such colour
  std::array<std::string, 8> background{};
  std::string bell;
  bool erase_keeps_background = false;  // erased cells take the current background
  bool avoid_last_cell = false;         // writing the bottom-right cell would scroll
};

// Both read the description of the terminal that the device holds (TerminalDevice::Open).
// A string capability; empty when the terminal has none.
std::string TerminfoString(const char* name);
// The terminal's codes, with colours only up to `colours` (0: none are used).
TerminalCodes TerminfoCodes(int colours);

}  // namespace quaylot
