// SPDX-License-Identifier: MIT
// Keys and bytes as tests write them down: an extended key as the console queues it,
// and a byte in the two hexadecimal digits that keyecho and the golden screens show.
#pragma once

#include <cstdint>
#include <string>

namespace quaylot::testing {

// An extended key: byte 0, then the scan code.
inline std::string Ext(std::uint8_t scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

// Two upper-case hexadecimal digits.
inline std::string Hex(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

}  // namespace quaylot::testing
