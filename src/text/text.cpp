// SPDX-License-Identifier: MIT
#include "text/text.h"

#include <algorithm>
#include <cstdint>

namespace quaylot {

// The lead byte alone fixes the length; the continuation bytes and the decoded value are then
// checked. ASCII yields 0 too, so a caller must take 0 as "no multi-byte character here", not as
// the end of the text. `code_point` is written only on success.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at, char32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (at >= text.size()) return 0;
  const unsigned char lead = byte(0);
  // 0xC0 and 0xC1 could only begin overlong pairs, and leads above 0xF4 only values past 0x10FFFF,
  // so they get no length.
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  // Has to come before the loop, because `byte` indexes the text unchecked.
  if (length == 0 || at + length > text.size()) return 0;
  // The shift leaves the lead's payload bits: five, four or three for lengths 2, 3 and 4. 0xC3
  // 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // Indexed by length. 0xE0 0x80 0x80 decodes to 0, below the 0x800 a three-byte form must reach,
  // and is refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code_point != nullptr) *code_point = code;
  return length;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string StripTrailingBackslash(std::string_view text) {
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
  return std::string(text);
}

std::string TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

namespace {

// C0 controls, DEL and the bytes that 8-bit terminals take as C1 controls.
bool IsControlByte(unsigned char byte) { return byte < 32 || byte == 127 || (byte >= 0x80 && byte <= 0x9f); }

}  // namespace

std::string PrintableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A stray high byte gets 0 and is judged alone below: 0x9B becomes \x9B, while 0xA0 passes
    // unchanged.
    const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text, i) : 0;
    if (length > 0) {
      // A UTF-8 character stays whole, or is escaped whole when one of its bytes would
      // be a control to an 8-bit terminal (and a C1 control written in UTF-8 is one to
      // xterm): never half of it.
      const std::string_view sequence = text.substr(i, length);
      const bool control = std::any_of(sequence.begin(), sequence.end(),
                                       [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
      for (char c : sequence) {
        if (control) escape(static_cast<unsigned char>(c));
        else out += c;
      }
      i += length;
      continue;
    }
    if (IsControlByte(byte)) escape(byte);
    else out += text[i];
    ++i;
  }
  return out;
}

std::string FitWithMark(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  // Without this, `width - 1` would wrap round and the whole text would come back with a mark
  // added.
  if (width == 0) return {};
  return std::string(text.substr(0, width - 1)) + "~";
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  // The comparison also keeps the unsigned subtraction from wrapping for a longer text.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace quaylot
