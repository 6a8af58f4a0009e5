// SPDX-License-Identifier: MIT
#include "text/colour_code.h"

namespace quaylot {
namespace {

constexpr std::uint8_t kBlinkCode = 2;
constexpr std::uint8_t kLongFormMark = 16;

}  // namespace

bool HoldsColourCode(std::string_view line) { return line.find(static_cast<char>(kColourLeadIn)) != std::string_view::npos; }

std::size_t ColourCodeLength(std::string_view code) {
  // A byte past the end reads as 0, which is neither mark, so a lone lead-in gives 3. The blink
  // test comes first, so 22, 2, 16 gives 2.
  const auto at = [&](std::size_t i) { return i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0; };
  if (at(1) == kBlinkCode) return 2;
  return at(2) == kLongFormMark ? 4 : 3;
}

}  // namespace quaylot
