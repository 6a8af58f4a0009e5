#include "commands/list_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text.h"

namespace quaylot {
namespace {

constexpr std::size_t kMatchedRoom = 127;  // the characters of a line that Find looks at
constexpr char kCtrlZ = 26;

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Whether `upper_text` stands at `p`, letters of the data taken in upper case.
bool EqualsFolded(const char* p, std::string_view upper_text) {
  for (std::size_t i = 0; i < upper_text.size(); ++i) {
    if (AsciiUpper(p[i]) != upper_text[i]) return false;
  }
  return true;
}

std::size_t LineStartBefore(std::string_view data, std::size_t at) {
  while (at > 0 && !IsLineEnd(data[at - 1])) --at;
  return at;
}

std::size_t LineEndFrom(std::string_view data, std::size_t at) {
  while (at < data.size() && !IsLineEnd(data[at])) ++at;
  return at;
}

// The number of the line that begins at `start`: one more than the line ends before
// it, a CR LF pair counting once.
std::size_t LineNumberAt(std::string_view data, std::size_t start) {
  std::size_t ends = 0;
  for (std::size_t i = 0; i < start; ++i) {
    if (data[i] == '\r' || (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))) ++ends;
  }
  return ends + 1;
}

// The first position at or after `from` where the text may stand: its first and last
// characters match in either case. The whole text is checked by the caller.
std::size_t NextCandidate(std::string_view data, std::size_t from, std::string_view upper_text) {
  const std::size_t m = upper_text.size();
  if (data.size() < m) return std::string_view::npos;
  const std::size_t last_start = data.size() - m;
  const auto first_upper = static_cast<unsigned char>(upper_text.front());
  const auto last_upper = static_cast<unsigned char>(upper_text.back());
  const auto first_lower = static_cast<unsigned char>(AsciiLower(static_cast<char>(first_upper)));
  const auto last_lower = static_cast<unsigned char>(AsciiLower(static_cast<char>(last_upper)));
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen positions at a time: the first character compared at i, the last at
  // i + m - 1, both in either case.
  const __m128i fu = _mm_set1_epi8(static_cast<char>(first_upper));
  const __m128i fl = _mm_set1_epi8(static_cast<char>(first_lower));
  const __m128i lu = _mm_set1_epi8(static_cast<char>(last_upper));
  const __m128i ll = _mm_set1_epi8(static_cast<char>(last_lower));
  const char* base = data.data();
  while (i + 16 <= last_start + 1) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, fu), _mm_cmpeq_epi8(head, fl)),
                                      _mm_or_si128(_mm_cmpeq_epi8(tail, lu), _mm_cmpeq_epi8(tail, ll)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i <= last_start; ++i) {
    const auto head = static_cast<unsigned char>(data[i]);
    const auto tail = static_cast<unsigned char>(data[i + m - 1]);
    if ((head == first_upper || head == first_lower) && (tail == last_upper || tail == last_lower)) return i;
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
  if (const void* stop = std::memchr(data.data(), kCtrlZ, data.size())) {
    data = data.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - data.data()));
  }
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
    if (data[start] != ' ' && at + upper_text.size() - start <= kMatchedRoom) return LineNumberAt(data, start);
    from = LineEndFrom(data, at);
  }
}

}  // namespace quaylot
