// SPDX-License-Identifier: MIT
#include "text/dos_lines.h"

#include <cstring>

namespace quaylot {

std::string_view TextBeforeCtrlZ(std::string_view data) {
  if (const void* stop = std::memchr(data.data(), kCtrlZ, data.size())) {
    return data.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - data.data()));
  }
  return data;
}

// Only the closing run counts: ten bytes that end in two Ctrl-Z give 8, and data of nothing else
// gives 0.
std::size_t EndMarkStart(std::string_view data) {
  std::size_t at = data.size();
  while (at > 0 && data[at - 1] == kCtrlZ) --at;
  return at;
}

// The result points into data when Ctrl-Z stands only at the end, else into copy, so both must
// outlive it; copy is left untouched in the first case.
std::string_view ListText(std::string_view data, std::string& copy) {
  const std::string_view text = data.substr(0, EndMarkStart(data));
  if (std::memchr(text.data(), kCtrlZ, text.size()) == nullptr) return text;
  copy.clear();
  copy.reserve(text.size());
  for (const char c : text) {
    if (c != kCtrlZ) copy.push_back(c);
  }
  return copy;
}

std::size_t LineStartBefore(std::string_view text, std::size_t at) {
  while (at > 0 && !IsLineEnd(text[at - 1])) --at;
  return at;
}

std::size_t CountLineEnds(std::string_view text, ScanPath path) {
  std::size_t ends = 0;
  std::uint64_t cr_before = 0;  // 1 when the byte before this stretch is a CR
  for (std::size_t at = 0; at < text.size(); at += kScanWidth) {
    const std::size_t count = std::min(kScanWidth, text.size() - at);
    const std::uint64_t cr = MatchingBytes(text.data() + at, count, ByteSet<'\r'>{}, path);
    const std::uint64_t lf = MatchingBytes(text.data() + at, count, ByteSet<'\n'>{}, path);
    // Every CR ends a line; an LF ends one unless a CR stands right before it.
    ends += static_cast<std::size_t>(std::popcount(cr) + std::popcount(lf & ~((cr << 1) | cr_before)));
    // The shift above drops bit 63, so a CR there is carried to the next stretch: with CR at byte
    // 63 and LF at byte 64, the LF is masked out and the pair counts once.
    cr_before = cr >> 63;
  }
  return ends;
}

}  // namespace quaylot
