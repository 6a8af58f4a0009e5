// SPDX-License-Identifier: MIT
// Text helpers every layer may use: the bottom of the dependency order.
#pragma once

#include <string>
#include <string_view>

namespace quaylot {

// ASCII letter case only: code page 437 letters above 127 stay as they are.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the valid UTF-8 sequence of two to four bytes at `at` (its character
// in `code_point`), else 0: overlong forms, surrogates and stray bytes are none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at, char32_t* code_point = nullptr);
// Letters a to z become A to Z; every other byte stays.
std::string UpperCase(std::string_view text);
// Removes one trailing separator, "\" or "/".
std::string StripTrailingBackslash(std::string_view text);
// Removes trailing blanks (code 32 only).
std::string TrimTrailingBlanks(std::string_view text);
// A text from outside (a configuration line, a file name) made safe to print on a
// terminal outside the screen model: bytes below 32, 127 and 0x80 to 0x9F (C1 controls
// to an 8-bit terminal: 0x9B is CSI) are shown as \xNN, and so is a UTF-8 character
// that holds one (a C1 control written in UTF-8, 0xC2 0x9B, is CSI to xterm), so an
// escape sequence in it can never retitle, clear or reprogram the terminal.
std::string PrintableText(std::string_view text);
// The text as it fits in `width` columns: whole, or cut to `width` - 1 and ended with
// "~", so that a cut text is never taken for the whole of it.
std::string FitWithMark(std::string_view text, std::size_t width);
// Appends blanks until the text is `width` long; a longer text stays as it is.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace quaylot
