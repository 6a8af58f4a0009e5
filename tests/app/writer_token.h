// SPDX-License-Identifier: MIT
// How a line of the key storm's second writer is known wherever it goes: "Q", a serial
// of seven digits and three check letters. A token that the storm's keys changed by a
// character (Alter) reads as no token at all, never as another one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot::testing {

inline constexpr std::size_t kWriterTokenLength = 11;

inline std::string WriterTokenCheck(unsigned serial) {
  const std::uint32_t hash = static_cast<std::uint32_t>(serial) * 2654435761u;
  std::string check;
  for (int shift : {8, 16, 24}) check += static_cast<char>('A' + (hash >> shift) % 26);
  return check;
}

inline std::string WriterToken(unsigned serial) {
  std::string digits = std::to_string(serial % 10000000);
  return "Q" + std::string(7 - digits.size(), '0') + digits + WriterTokenCheck(serial % 10000000);
}

// The serials of the whole tokens in `text`, in order (a token glued to a letter or
// digit on either side is none).
inline std::vector<unsigned> WriterTokensIn(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto word = [&](char c) { return digit(c) || upper(c) || (c >= 'a' && c <= 'z'); };
  std::vector<unsigned> serials;
  for (std::size_t at = text.find('Q'); at != std::string_view::npos; at = text.find('Q', at + 1)) {
    if (text.size() - at < kWriterTokenLength || (at > 0 && word(text[at - 1]))) continue;
    const std::size_t end = at + kWriterTokenLength;
    if (end < text.size() && word(text[end])) continue;
    unsigned serial = 0;
    bool digits = true;
    for (std::size_t i = at + 1; i < at + 8; ++i) {
      digits = digits && digit(text[i]);
      serial = serial * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (!digits || !upper(text[at + 8]) || text.substr(at + 8, 3) != WriterTokenCheck(serial)) continue;
    serials.push_back(serial);
  }
  return serials;
}

}  // namespace quaylot::testing
