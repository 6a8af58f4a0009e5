// SPDX-License-Identifier: MIT
#include "archive/description_lines.h"

#include "text/colour_code.h"
#include "text/dos_lines.h"

namespace quaylot {
namespace {

constexpr char kEsc = 27;
constexpr std::size_t kTabStop = 8;

// The length of a colour code at `at` (a byte 22) in the forms the line editor
// writes: 22 2 (blink), 22 1 v with v from 32 to 127, 22 1 16 v with v from 128 to 159.
// 0 when the bytes there are no such code.
std::size_t ValidColourCodeLength(std::string_view line, std::size_t at) {
  const auto byte = [&](std::size_t i) { return at + i < line.size() ? static_cast<unsigned char>(line[at + i]) : 256u; };
  if (byte(1) == 2) return 2;
  if (byte(1) != 1) return 0;
  if (byte(2) >= 32 && byte(2) <= 127) return 3;
  if (byte(2) == 16 && byte(3) >= 128 && byte(3) <= 159) return 4;
  return 0;
}

// The length of a terminal escape sequence at `at` (an Esc): Esc [ parameters and
// intermediates up to a final byte; a string sequence (OSC, DCS, SOS, PM, APC) up to
// BEL or Esc \ (or the line's end); else Esc and the one byte after it.
std::size_t EscapeLength(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size()) return 1;
  if (std::string_view("]PX^_").find(line[at + 1]) != std::string_view::npos) {
    for (std::size_t i = at + 2; i < line.size(); ++i) {
      if (line[i] == '\a') return i + 1 - at;
      if (line[i] == kEsc && i + 1 < line.size() && line[i + 1] == '\\') return i + 2 - at;
    }
    return line.size() - at;
  }
  if (line[at + 1] != '[') return 2;
  const auto in = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < line.size() && static_cast<unsigned char>(line[i]) >= low && static_cast<unsigned char>(line[i]) <= high;
  };
  std::size_t i = at + 2;
  while (in(i, 0x30, 0x3f)) ++i;  // parameters
  while (in(i, 0x20, 0x2f)) ++i;  // intermediates
  if (in(i, 0x40, 0x7e)) ++i;     // the final byte
  return i - at;
}

std::string CleanLine(std::string_view line) {
  std::string clean;
  std::size_t column = 0;  // visible characters so far, for tab stops
  std::size_t kept = 0;    // the end of the last code or non-blank character: blanks after it go
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == kColourLeadIn) {
      const std::size_t length = ValidColourCodeLength(line, i);
      if (length > 0) {
        clean.append(line.substr(i, length));
        kept = clean.size();  // a code's value byte may be a blank: it is no trailing blank
      }
      i += length > 0 ? length : 1;
    } else if (c == kEsc) {
      i += EscapeLength(line, i);
    } else if (c == '\t') {
      const std::size_t blanks = kTabStop - column % kTabStop;
      clean.append(blanks, ' ');
      column += blanks;
      ++i;
    } else if (byte < 32 || byte == 127) {
      ++i;
    } else {
      clean.push_back(c);
      if (c != ' ') kept = clean.size();
      ++column;
      ++i;
    }
  }
  clean.resize(kept);
  return clean;
}

}  // namespace

std::vector<std::string> DescriptionLines(std::string_view text) {
  text = TextBeforeCtrlZ(text);
  const char* const begin = text.data();
  std::vector<std::string> lines;
  std::size_t kept = 0;  // lines up to the last one with text
  for (std::size_t at = 0; at < text.size() && lines.size() < kMaxDescriptionLines;) {
    const auto end = static_cast<std::size_t>(FindLineStop(begin + at, begin + text.size()) - begin);
    std::string line = CleanLine(text.substr(at, end - at));
    at = AfterLineEnd(text, end);
    if (lines.empty() && line.empty()) continue;
    lines.push_back(std::move(line));
    if (!lines.back().empty()) kept = lines.size();
  }
  lines.resize(kept);
  return lines;
}

}  // namespace quaylot
