// SPDX-License-Identifier: MIT
#include "list/continuation_line.h"

#include <algorithm>

#include "text/colour_code.h"

namespace quaylot {

// Tells whether a line goes on describing the entry above by testing the first character behind
// its leading colour codes.
std::size_t AfterLeadingColourCodes(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && static_cast<std::uint8_t>(line[at]) == kColourLeadIn) {
    at += ColourCodeLength(line.substr(at));
  }
  return std::min(at, line.size());
}

bool IsContinuationLine(std::string_view line) {
  const std::size_t at = AfterLeadingColourCodes(line);
  if (at >= line.size()) return false;
  const char first = line[at];
  if (first != ' ' && first != '\t' && first != '|' && first != '+') return false;
  // The search starts at that character itself, so a lone "|" or "+" passes while blanks alone
  // fail.
  return line.find_first_not_of(" \t", at) != std::string_view::npos;
}

}  // namespace quaylot
