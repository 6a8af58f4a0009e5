// SPDX-License-Identifier: MIT
// A small terminal of 80x25 for tests and benchmarks that run the real program in a
// pseudo-terminal: it keeps the cells the program's output leaves, as far as the
// sequences curses and the renderer send go, and answers cursor position requests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quaylot::testing {

// Autowrap as xterm does it, a cursor position report for ESC [ 6 n, and REP
// (ESC [ n b) acted on only when `repeats` (as xterm does, and some emulators do not).
class TerminalModel {
 public:
  explicit TerminalModel(bool repeats) : repeats_(repeats) { Clear(); }

  // Takes the program's output; gives back the terminal's answers to it.
  std::string Feed(std::string_view bytes);

  // Row 1 to 25 as code page 437 bytes ('?' for a glyph the PC set lacks).
  std::string Row(int row) const;
  // The whole screen in UTF-8, between bars, for failure messages.
  std::string Screen() const;
  // How many REP sequences came, acted on or not.
  int repeats_seen() const { return repeats_seen_; }

 private:
  static constexpr int kRows = 25, kColumns = 80;

  void Clear();
  void Place(int row, int column);
  void LineFeed();
  void Print(char32_t glyph);
  void Control(unsigned char c);
  // The length of the escape sequence at `at`, acted on; 0 when it is not all here.
  std::size_t Escape(std::size_t at, std::string& answers);
  void Csi(const std::string& params, char final, std::string& answers);

  bool repeats_;
  std::array<std::array<char32_t, kColumns>, kRows> cells_{};
  int row_ = 0, column_ = 0;
  bool wrap_ = false;
  char32_t last_ = U' ';
  int repeats_seen_ = 0;
  std::string pending_;
};

}  // namespace quaylot::testing
