// SPDX-License-Identifier: MIT
// The ten sets of graphics characters that F1 to F10 give in the line editor.
#pragma once

#include <array>
#include <cstdint>

namespace quaylot {

inline constexpr int kGraphicsSets = 10;

// GraphicsSetTable[set - 1][key - 1]: the code page 437 byte that F<key> gives in
// <set>. No set holds a byte that the screen treats as a control (7, 8, 10, 13).
extern const std::array<std::array<std::uint8_t, 10>, kGraphicsSets> GraphicsSetTable;

// The character of F<key> (1 to 10) in <set> (1 to 10), or 0 when either is out of range.
std::uint8_t GraphicsCharacter(int set, int key);

}  // namespace quaylot
