// SPDX-License-Identifier: MIT
// The small JSON the journal is written in: objects, arrays, strings, whole numbers,
// true, false and null. Texts of the board are code page 437 bytes; in a JSON string
// each byte of 0x80 and above is written as the UTF-8 of its code page 437 glyph (so
// that `jq` shows a list line as the screen does), each control byte (below 32, and
// 127) as \u00XX, and a string read back gives the same bytes: the code page is one to
// one. A journal is read back, so the reader takes any text without harm.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot::json {

struct Value {
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t number = 0;
  std::string text;  // code page 437 bytes
  std::vector<Value> items;
  std::map<std::string, Value, std::less<>> members;

  // The member `name`, or nullptr when absent.
  const Value* Find(std::string_view name) const;
  // The member as a text or a number; nullopt when absent or of another kind.
  std::optional<std::string> Text(std::string_view name) const;
  std::optional<std::int64_t> Number(std::string_view name) const;
};

// A JSON string of the bytes `bytes`, quotes included.
std::string Quote(std::string_view bytes);

// One JSON value that fills `line` whole (blanks around it allowed); nullopt for
// anything else, nested deeper than a journal record ever is, or with a string that
// holds a character the code page has no byte for.
std::optional<Value> Parse(std::string_view line);

// Builds one object member by member, in the order given.
class ObjectWriter {
 public:
  ObjectWriter& Text(std::string_view name, std::string_view value);
  ObjectWriter& Number(std::string_view name, std::int64_t value);
  // A value already written as JSON (an array, an object, null).
  ObjectWriter& Raw(std::string_view name, std::string_view json);
  std::string Done() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// A JSON array of the given texts.
std::string TextArray(const std::vector<std::string>& texts);

}  // namespace quaylot::json
