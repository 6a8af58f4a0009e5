// SPDX-License-Identifier: MIT
// The colour codes a list line may carry: lead-in byte 22, then a set-attribute value
// (22, 1, v or 22, 1, 16, v + 128) or the blink code (22, 2). A code takes no column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quaylot {

inline constexpr std::uint8_t kColourLeadIn = 22;

// Whether the line holds a colour code. Such a line is kept whole: it is not padded when
// read, cut when saved, or carried on over further lines, since its codes take no column.
bool HoldsColourCode(std::string_view line);

// The length of the code that begins `code` (at its lead-in): 2 for the blink code, 4
// for the long form (16 as its third byte), else 3. A code cut off by the end of a line
// runs past the end of `code`.
std::size_t ColourCodeLength(std::string_view code);

}  // namespace quaylot
