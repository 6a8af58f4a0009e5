// SPDX-License-Identifier: MIT
// Texts of code page 437 bytes with a fixed room: every store cuts to the room, so a
// field of N characters can never hold more, whoever writes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quaylot {

template <std::size_t N>
class Bounded {
 public:
  static constexpr std::size_t kRoom = N;

  Bounded() = default;
  Bounded(std::string_view text) : text_(text.substr(0, N)) {}  // NOLINT: cutting is the point
  Bounded(const char* text) : Bounded(std::string_view(text)) {}  // NOLINT
  Bounded(const std::string& text) : Bounded(std::string_view(text)) {}  // NOLINT

  Bounded& operator=(std::string_view text) {
    text_.assign(text.substr(0, N));
    return *this;
  }
  Bounded& operator=(const std::string& text) { return *this = std::string_view(text); }
  Bounded& operator=(const char* text) { return *this = std::string_view(text); }

  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  bool operator==(std::string_view other) const { return std::string_view(text_) == other; }

 private:
  std::string text_;
};

// A general text of the program: at most 255 characters.
using Text = Bounded<255>;

}  // namespace quaylot
