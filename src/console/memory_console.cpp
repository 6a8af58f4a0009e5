// SPDX-License-Identifier: MIT
#include "console/memory_console.h"

namespace quaylot {

// Feeds a program scripted keys and records what it does for later checks. Type and Extended
// append to the one queue that ReadKey drains in order, so an extended key takes two reads.
// ReadKey runs its hook before the empty check, so the hook can still queue a key in time.
std::uint8_t MemoryConsole::ReadKey() {
  if (on_key_read_) on_key_read_();
  if (keys_.empty()) throw KeysExhausted();
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  ++keys_read_;
  return key;
}

void MemoryConsole::Tone(int hertz, int milliseconds) {
  tones_.emplace_back(hertz, milliseconds);
  elapsed_ms_ += milliseconds;
}

void MemoryConsole::Type(std::string_view text) {
  for (char c : text) keys_.push_back(static_cast<std::uint8_t>(c));
}

void MemoryConsole::Extended(std::uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

std::vector<std::string> MemoryConsole::Rows() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= kScreenRows; ++row) rows.push_back(screen_.RowText(row));
  return rows;
}

std::string MemoryConsole::Text(int row, int from_column, int to_column) const {
  std::string text;
  for (int column = from_column; column <= to_column; ++column) text += static_cast<char>(screen_.At(column, row).ch);
  return text;
}

}  // namespace quaylot
