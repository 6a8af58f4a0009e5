// SPDX-License-Identifier: MIT
// The least a full-screen ncurses program does before its first screen: start curses,
// draw an 80x25 screen of coloured text with box-drawing glyphs, show it, wait for a
// key. terminal_bench times quaylot against it in the same run.
#include <clocale>
#include <cstdio>
#include <cwchar>

#define NCURSES_WIDECHAR 1
#include <curses.h>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  if (has_colors()) {
    start_color();
    init_pair(1, COLOR_CYAN, COLOR_BLACK);
    init_pair(2, COLOR_YELLOW, COLOR_BLACK);
    init_pair(3, COLOR_MAGENTA, COLOR_BLACK);
  }
  // Text on the left, a box on the right, as a typical menu screen has.
  cchar_t cells[80];
  for (int row = 0; row < 25; ++row) {
    wchar_t line[81];
    std::swprintf(line, 81, L"Row %02d of the reference screen, text to fill it out  ", row + 1);
    for (int column = 0; column < 80; ++column) {
      wchar_t glyph[2] = {line[column] != L'\0' && column < 42 ? line[column] : L' ', L'\0'};
      short pair = row % 4 == 0 ? 2 : 1;
      if (column >= 42) {
        pair = 3;
        const bool edge_row = row == 0 || row == 24;
        const bool edge_column = column == 42 || column == 78;
        glyph[0] = edge_row && edge_column ? L'\u253C' : edge_row ? L'\u2500' : edge_column ? L'\u2502' : L' ';
        if (row == 12 && column > 44 && column < 76) glyph[0] = L"  QUICK BROWN FOX OVER THE LAZY "[column - 45];
      }
      if (row == 24 && column < 13) glyph[0] = L"END OF SCREEN"[column];
      setcchar(&cells[column], glyph, A_NORMAL, pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, row, 0, cells, 80);
  }
  wmove(stdscr, 0, 0);
  refresh();
  wint_t key = 0;
  wget_wch(stdscr, &key);
  endwin();
  return 0;
}
