// SPDX-License-Identifier: MIT
// Code page 437, the PC's character set: what each byte looks like, and which byte a
// Unicode character typed on the terminal stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quaylot {

// The glyph of a screen byte as a Unicode code point: box drawing, shades, faces,
// arrows and the rest of the PC set. Byte 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is `code_point`, or nullopt when the PC set has no such glyph.
// Printable ASCII maps to itself; a control character (below 32, and 127) has no glyph
// byte, since on the keyboard it is a key, not a character.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// A stand-in from printable ASCII for terminals that cannot show Unicode: lines and
// corners become - | +, shades and blocks #, anything else without a likeness ?.
char Cp437ToAscii(std::uint8_t byte);

// The UTF-8 text of one screen byte's glyph.
std::string Cp437ToUtf8(std::uint8_t byte);

}  // namespace quaylot
