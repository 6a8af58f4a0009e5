// SPDX-License-Identifier: MIT
// The keys a terminal sends, as the terminal device reports them: a typed character or a
// named key with its modifiers. The console turns them into the PC keyboard's codes.
#pragma once

#include <cstdint>

namespace quaylot {

// How long a lone Esc waits for the key that would make it an Alt-key or the start of
// an escape sequence.
inline constexpr int kEscapeDelayMs = 25;

// The keys a terminal reports by name (everything that is not a character).
enum class NamedKey : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBackTab, kEnter, kBackspace,
};

inline NamedKey FunctionKey(int n) { return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1); }

// Modifier bits as xterm numbers them in its sequences (the parameter less one).
namespace mod {
inline constexpr std::uint8_t kShift = 1, kAlt = 2, kCtrl = 4;
}

struct KeyEvent {
  bool named = false;
  char32_t ch = 0;                  // a typed character (Unicode) when !named
  NamedKey key = NamedKey::kUp;     // when named
  std::uint8_t mods = 0;            // mod:: bits, when named
  // An Esc after which the terminal device has already waited the escape delay and
  // nothing came: it stands alone at once, instead of waiting the delay a second time.
  bool waited = false;

  static KeyEvent Char(char32_t c) { return KeyEvent{false, c, NamedKey::kUp, 0, false}; }
  static KeyEvent Key(NamedKey k, std::uint8_t m = 0) { return KeyEvent{true, 0, k, m, false}; }
  static KeyEvent WaitedEsc() { return KeyEvent{false, 27, NamedKey::kUp, 0, true}; }
};

}  // namespace quaylot
