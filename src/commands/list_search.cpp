// SPDX-License-Identifier: MIT
#include "commands/list_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "text/byte_scan.h"
#include "text/dos_lines.h"
#include "text/text.h"

namespace quaylot {
namespace {

constexpr std::size_t kMatchedRoom = 127;  // the characters of a line that Find looks at

// Whether `upper_text` stands at `p`, letters of the data taken in upper case.
bool EqualsFolded(const char* p, std::string_view upper_text) {
  for (std::size_t i = 0; i < upper_text.size(); ++i) {
    if (AsciiUpper(p[i]) != upper_text[i]) return false;
  }
  return true;
}

// The first position at or after `from` where the text may stand: its first and last
// characters match in either case. The whole text is checked by the caller.
std::size_t NextCandidate(std::string_view data, std::size_t from, std::string_view upper_text) {
  const std::size_t m = upper_text.size();
  if (data.size() < m) return std::string_view::npos;
  const std::size_t positions = data.size() - m + 1;
  const std::array<char, 2> first{upper_text.front(), AsciiLower(upper_text.front())};
  const std::array<char, 2> last{upper_text.back(), AsciiLower(upper_text.back())};
  // Sixty-four positions at a time: the first character compared at i, the last at
  // i + m - 1.
  for (std::size_t i = from; i < positions; i += kScanWidth) {
    const std::size_t count = std::min(kScanWidth, positions - i);
    const std::uint64_t hits =
        MatchingBytes(data.data() + i, count, first) & MatchingBytes(data.data() + i + m - 1, count, last);
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  return std::string_view::npos;
}

}  // namespace

bool LineMatches(std::string_view line, std::string_view upper_text) {
  if (upper_text.empty() || line.empty() || line.front() == ' ') return false;
  line = line.substr(0, kMatchedRoom);
  if (line.size() < upper_text.size()) return false;
  for (std::size_t i = 0; i + upper_text.size() <= line.size(); ++i) {
    if (EqualsFolded(line.data() + i, upper_text)) return true;
  }
  return false;
}

std::size_t FirstMatchingLine(std::string_view data, std::string_view upper_text) {
  if (upper_text.empty()) return 0;
  // No line holds a line end, and no text longer than a line's matched room fits.
  if (upper_text.find_first_of("\r\n") != std::string_view::npos || upper_text.size() > kMatchedRoom) return 0;
  std::string copy;
  data = ListText(data, copy);
  // The search runs over the whole data; the line rules are checked only around a hit,
  // and a line that fails them is passed over to its end.
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = NextCandidate(data, from, upper_text);
    if (at == std::string_view::npos) return 0;
    if (!EqualsFolded(data.data() + at, upper_text)) {
      from = at + 1;
      continue;
    }
    const std::size_t start = LineStartBefore(data, at);
    if (data[start] != ' ' && at + upper_text.size() - start <= kMatchedRoom) {
      return CountLineEnds(data.substr(0, start)) + 1;
    }
    from = static_cast<std::size_t>(FindLineStop(data.data() + at, data.data() + data.size()) - data.data());
  }
}

}  // namespace quaylot
