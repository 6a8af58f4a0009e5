// SPDX-License-Identifier: MIT
// Text helpers every layer may use: the bottom of the dependency order.
#pragma once

#include <string>
#include <string_view>

namespace quaylot {

// ASCII letter case only: code page 437 letters above 127 stay as they are.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters a to z become A to Z; every other byte stays.
std::string UpperCase(std::string_view text);
// Removes one trailing separator, "\" or "/".
std::string StripTrailingBackslash(std::string_view text);
// Removes trailing blanks (code 32 only).
std::string TrimTrailingBlanks(std::string_view text);
// A text from outside (a configuration line, a file name) made safe to print on a
// terminal outside the screen model: bytes below 32 and 127, and a C1 control written in
// UTF-8 (0xC2 0x80 to 0xC2 0x9F), are shown as \xNN, so an escape sequence in it can
// never retitle, clear or reprogram the terminal.
std::string PrintableText(std::string_view text);
// Appends blanks until the text is `width` long; a longer text stays as it is.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace quaylot
