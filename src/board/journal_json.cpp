// SPDX-License-Identifier: MIT
#include "board/journal_json.h"

#include <cstdio>

#include "text/cp437.h"
#include "text/text.h"

namespace quaylot::json {

// Looks the view up without building a std::string, which the map's std::less<> allows. The
// pointer leads into this Value's own map, so it holds only while the Value and that member stay
// in place.
const Value* Value::Find(std::string_view name) const {
  const auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

std::optional<std::string> Value::Text(std::string_view name) const {
  const Value* value = Find(name);
  if (value == nullptr || value->kind != Kind::kString) return std::nullopt;
  return value->text;
}

std::optional<std::int64_t> Value::Number(std::string_view name) const {
  const Value* value = Find(name);
  if (value == nullptr || value->kind != Kind::kNumber) return std::nullopt;
  return value->number;
}

std::string Quote(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  for (const char c : bytes) {
    // Where char is signed, a byte of 0x80 and above would be negative and pass for a control
    // byte, so the tests work on the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out += Cp437ToUtf8(byte);
    } else if (byte < 32 || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      if (byte == '"' || byte == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

// A record holds an object of arrays of objects; a little room above that.
constexpr int kMaxDepth = 6;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> Whole() {
    Value value;
    if (!ParseValue(value, 0)) return std::nullopt;
    SkipBlanks();
    // Text left after the value refuses the whole line, so "{} x" gives nullopt rather than an
    // empty object.
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }

  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Moves at_ only on a match, so ParseValue can try one word after another from the same place.
  // at_ must not be past the end, or substr throws.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool ParseValue(Value& value, int depth) {
    // The line's own value has depth 0 and each array or object adds one, so seven levels pass and
    // the eighth is refused. This also bounds the recursion on a line of nothing but brackets.
    if (depth > kMaxDepth) return false;
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return ParseObject(value, depth);
    if (c == '[') return ParseArray(value, depth);
    if (c == '"') {
      value.kind = Value::Kind::kString;
      return ParseString(value.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(value);
    if (Word("true") || Word("false")) {
      value.kind = Value::Kind::kBool;
      // Word has already moved at_ past the word: "true" ends in "ue" and "false" in "se", so the
      // last two characters tell which one matched.
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    // kind is left alone, which gives kNull only because each caller passes a fresh Value.
    if (Word("null")) return true;
    return false;
  }

  // Whole numbers only: on "1.5" it stops at the point, and the parse then fails because no comma,
  // bracket or end follows.
  bool ParseNumber(Value& value) {
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t start = at_;
    std::uint64_t magnitude = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      // Past this test magnitude is at most 461168601842738790, so the next step gives at most
      // 4611686018427387909, which fits an int64_t with either sign.
      if (magnitude > (UINT64_C(1) << 62) / 10) return false;  // far beyond any time or size
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
      ++at_;
    }
    if (at_ == start) return false;
    value.kind = Value::Kind::kNumber;
    value.number = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool ParseEscape(std::string& out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': case '\\': case '/': out += c; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    if (at_ + 4 > text_.size()) return false;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(text_[at_++]);
      if (digit < 0) return false;
      code = code * 16 + digit;
    }
    return PutCodePoint(static_cast<char32_t>(code), out);
  }

  // Control bytes come as escapes, everything else through the code page.
  static bool PutCodePoint(char32_t code, std::string& out) {
    if (code < 32 || code == 127) {
      out += static_cast<char>(code);
      return true;
    }
    const std::optional<std::uint8_t> byte = UnicodeToCp437(code);
    if (!byte) return false;
    out += static_cast<char>(*byte);
    return true;
  }

  bool ParseString(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte == '\\') {
        ++at_;
        if (!ParseEscape(out)) return false;
        continue;
      }
      // Quote writes these as escapes, so a raw one, such as a tab, refuses the string. Byte 127
      // is let through raw.
      if (byte < 32) return false;
      if (byte < 0x80) {
        out += static_cast<char>(byte);
        ++at_;
        continue;
      }
      char32_t code = 0;
      const std::size_t length = Utf8SequenceLength(text_, at_, &code);
      if (length == 0 || !PutCodePoint(code, out)) return false;
      at_ += length;
    }
    return false;
  }

  bool ParseArray(Value& value, int depth) {
    ++at_;
    value.kind = Value::Kind::kArray;
    if (Take(']')) return true;
    do {
      Value item;
      // A value must follow every comma, so "[1,]" is refused: ParseValue finds no value at the
      // bracket.
      if (!ParseValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool ParseObject(Value& value, int depth) {
    ++at_;
    value.kind = Value::Kind::kObject;
    if (Take('}')) return true;
    do {
      SkipBlanks();
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string name;
      if (!ParseString(name) || !Take(':')) return false;
      Value member;
      if (!ParseValue(member, depth + 1)) return false;
      // A name given twice keeps its last value.
      value.members.insert_or_assign(std::move(name), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Value> Parse(std::string_view line) { return Parser(line).Whole(); }

ObjectWriter& ObjectWriter::Raw(std::string_view name, std::string_view json) {
  // An empty members_ means no member was written yet, so the first gets no comma. json goes in
  // unchecked: text that is not JSON makes the whole object unreadable for Parse.
  if (!members_.empty()) members_ += ',';
  members_ += Quote(name);
  members_ += ':';
  members_ += json;
  return *this;
}

ObjectWriter& ObjectWriter::Text(std::string_view name, std::string_view value) { return Raw(name, Quote(value)); }

ObjectWriter& ObjectWriter::Number(std::string_view name, std::int64_t value) {
  return Raw(name, std::to_string(value));
}

std::string TextArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += Quote(texts[i]);
  }
  return out + "]";
}

}  // namespace quaylot::json
