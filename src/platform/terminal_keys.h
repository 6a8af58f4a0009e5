// SPDX-License-Identifier: MIT
// The ncurses side of key decoding: which curses key code means which named key on
// this terminal, with the sequences the terminal description lacks bound at start.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/key_event.h"

namespace quaylot {

class TerminalKeys {
 public:
  // Call once the curses screen exists (keypad on). `term` is the TERM name.
  void Bind(const std::string& term);
  // One result of wget_wch: `is_key` when it returned KEY_CODE_YES. Nullopt for a key
  // that stands for nothing on the PC keyboard.
  std::optional<KeyEvent> Translate(bool is_key, unsigned value) const;

 private:
  void Map(int code, NamedKey key, std::uint8_t mods) { codes_[code] = {key, mods}; }
  std::unordered_map<int, std::pair<NamedKey, std::uint8_t>> codes_;
};

}  // namespace quaylot
