// SPDX-License-Identifier: MIT
// DOS text lines, as every reader of list files splits them: CR LF, a lone CR and a lone
// LF each end a line. A list's text ends at its end mark, a Ctrl-Z followed by nothing
// but Ctrl-Z bytes; a Ctrl-Z with anything else after it is a stray mark (a Unix tool
// appended lines after a DOS end mark), which readers drop and read past.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/byte_scan.h"

namespace quaylot {

inline constexpr char kCtrlZ = 26;

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
inline bool IsLineStop(char c) { return IsLineEnd(c) || c == kCtrlZ; }

// The line stops of a stretch of text, front to back: every CR, LF and Ctrl-Z.
class LineStops : public ByteFinder<ByteSet<'\r', '\n', kCtrlZ>> {
 public:
  using ByteFinder::ByteFinder;
};

// The first CR, LF or Ctrl-Z in [p, end), or end.
inline const char* FindLineStop(const char* p, const char* end, ScanPath path = kFastScan) {
  return LineStops(p, end, path).Next(p);
}

// Where the next line begins after the line end at `at` (a CR, an LF or a CR LF pair,
// which counts once); `at` itself when no line end stands there.
inline std::size_t AfterLineEnd(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\r') ++at;
  else if (at < text.size() && text[at] == '\n') return at + 1;
  else return at;
  return at < text.size() && text[at] == '\n' ? at + 1 : at;
}

// The text before its first Ctrl-Z (an archive's description, whose Ctrl-Z may be
// followed by a record that is no text).
std::string_view TextBeforeCtrlZ(std::string_view data);

// Where a list's end mark begins: the first of the Ctrl-Z bytes that end the data;
// data.size() when its last byte is no Ctrl-Z.
std::size_t EndMarkStart(std::string_view data);
// The text of a list file's bytes: up to the end mark, its stray marks left out. The
// view is into `data`, or into `copy` when a stray mark had to be left out.
std::string_view ListText(std::string_view data, std::string& copy);

// Where the line that holds position `at` begins.
std::size_t LineStartBefore(std::string_view text, std::size_t at);

// How many lines `text` ends, a CR LF pair counting once (the number of the line at the
// end of `text` is one more).
std::size_t CountLineEnds(std::string_view text, ScanPath path = kFastScan);

}  // namespace quaylot
