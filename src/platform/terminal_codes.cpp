// SPDX-License-Identifier: MIT
#include "platform/terminal_codes.h"

#include <algorithm>
#include <cstddef>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace quaylot {
namespace {

// A parameterised capability as a function of its numbers; empty when there is none.
template <typename... Numbers>
std::function<std::string(Numbers...)> Parameterised(const char* name) {
  std::string format = TerminfoString(name);
  if (format.empty()) return {};
  return [format](Numbers... numbers) {
    const char* text = tiparm(format.c_str(), numbers...);
    return text != nullptr ? std::string(text) : std::string();
  };
}

// rep takes the glyph and the whole count; the renderer writes the glyph itself, as it
// may be more than one byte.
std::function<std::string(int)> RepeatCode() {
  const std::string rep = TerminfoString("rep");
  if (rep.empty()) return {};
  const std::string probe = tiparm(rep.c_str(), 'x', 2);
  if (probe.size() <= 1 || probe[0] != 'x') return {};
  return [rep](int n) { return std::string(tiparm(rep.c_str(), 'x', n + 1)).substr(1); };
}

void ReadColours(int colours, TerminalCodes& codes) {
  const std::string setaf = TerminfoString("setaf"), setab = TerminfoString("setab");
  for (int n = 0; n < std::min(colours, 16) && !setaf.empty(); ++n) {
    codes.foreground[static_cast<std::size_t>(n)] = tiparm(setaf.c_str(), n);
  }
  for (int n = 0; n < std::min(colours, 8) && !setab.empty(); ++n) {
    codes.background[static_cast<std::size_t>(n)] = tiparm(setab.c_str(), n);
  }
}

}  // namespace

// The delays some descriptions hold for old hardware terminals ($<5>) are left out: only
// curses's own output interprets them, and ours would show them as text.
std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string text = value;
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    if (end > at + 2 && text.find_first_not_of("0123456789.*/", at + 2) == end) text.erase(at, end - at + 1);
    else at += 2;
  }
  return text;
}

TerminalCodes TerminfoCodes(int colours) {
  TerminalCodes codes;
  const std::string cup = TerminfoString("cup");
  codes.move_to = [cup](int row, int column) { return std::string(tiparm(cup.c_str(), row, column)); };
  codes.column_to = Parameterised<int>("hpa");
  codes.row_to = Parameterised<int>("vpa");
  codes.right = Parameterised<int>("cuf");
  codes.left = Parameterised<int>("cub");
  codes.up = Parameterised<int>("cuu");
  codes.down = Parameterised<int>("cud");
  codes.erase_chars = Parameterised<int>("ech");
  codes.repeat = RepeatCode();
  codes.request_cursor = TerminfoString("u7");
  codes.carriage_return = TerminfoString("cr");
  codes.down_one = TerminfoString("cud1");
  codes.backspace = TerminfoString("cub1");
  codes.erase_line = TerminfoString("el");
  codes.clear_screen = TerminfoString("clear");
  codes.reset = TerminfoString("sgr0");
  codes.bold = TerminfoString("bold");
  codes.blink = TerminfoString("blink");
  codes.reverse = TerminfoString("rev");
  ReadColours(colours, codes);
  codes.bell = TerminfoString("bel");
  codes.erase_keeps_background = tigetflag("bce") > 0;
  codes.avoid_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  return codes;
}

}  // namespace quaylot
