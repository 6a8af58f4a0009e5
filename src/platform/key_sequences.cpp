// SPDX-License-Identifier: MIT
#include "platform/key_sequences.h"

#include <string>
#include <utility>

namespace quaylot {

bool UsesVt220FunctionKeys(std::string_view term) {
  return term.starts_with("rxvt") || term.starts_with("linux") || term.starts_with("Eterm");
}

std::vector<KeySequence> KnownKeySequences(bool vt220_function_keys) {
  std::vector<KeySequence> out;
  const std::string esc = "\x1b";
  auto add = [&](std::string bytes, NamedKey key, std::uint8_t mods = 0) { out.push_back({std::move(bytes), key, mods}); };

  // Cursor keys in both cursor modes, and the Home/End forms of the different families.
  const std::pair<char, NamedKey> letters[] = {{'A', NamedKey::kUp},   {'B', NamedKey::kDown}, {'C', NamedKey::kRight},
                                               {'D', NamedKey::kLeft}, {'H', NamedKey::kHome}, {'F', NamedKey::kEnd},
                                               {'E', NamedKey::kCenter}};
  for (const auto& [letter, key] : letters) {
    add(esc + "[" + letter, key);
    add(esc + "O" + letter, key);
  }
  const char f1_to_f4[] = {'P', 'Q', 'R', 'S'};
  for (int i = 0; i < 4; ++i) add(esc + "O" + f1_to_f4[i], FunctionKey(i + 1));
  add(esc + "[Z", NamedKey::kBackTab);
  add(esc + "OM", NamedKey::kEnter);

  // ESC [ n ~ keys; F1..F4 as rxvt sends them, F5..F12 as everyone does.
  const std::pair<int, NamedKey> tilde[] = {
      {1, NamedKey::kHome}, {2, NamedKey::kIns},   {3, NamedKey::kDel},   {4, NamedKey::kEnd},  {5, NamedKey::kPgUp},
      {6, NamedKey::kPgDn}, {7, NamedKey::kHome},  {8, NamedKey::kEnd},   {11, NamedKey::kF1},  {12, NamedKey::kF2},
      {13, NamedKey::kF3},  {14, NamedKey::kF4},   {15, NamedKey::kF5},   {17, NamedKey::kF6},  {18, NamedKey::kF7},
      {19, NamedKey::kF8},  {20, NamedKey::kF9},   {21, NamedKey::kF10},  {23, NamedKey::kF11}, {24, NamedKey::kF12}};
  for (const auto& [number, key] : tilde) {
    if (vt220_function_keys && (number == 23 || number == 24)) continue;  // Shift-F1, Shift-F2 there
    add(esc + "[" + std::to_string(number) + "~", key);
  }
  // The Linux console's F1..F5.
  for (int i = 0; i < 5; ++i) add(esc + "[[" + static_cast<char>('A' + i), FunctionKey(i + 1));

  // xterm's modified keys: ESC [ 1 ; m X and ESC [ n ; m ~, m - 1 the modifier bits.
  for (int m = 2; m <= 8; ++m) {
    const auto mods = static_cast<std::uint8_t>(m - 1);
    const std::string p = ";" + std::to_string(m);
    for (const auto& [letter, key] : letters) add(esc + "[1" + p + letter, key, mods);
    for (int i = 0; i < 4; ++i) {
      add(esc + "[1" + p + f1_to_f4[i], FunctionKey(i + 1), mods);
      add(esc + "O" + std::to_string(m) + f1_to_f4[i], FunctionKey(i + 1), mods);  // older xterm
    }
    for (const auto& [number, key] : tilde) {
      if (number == 1 || number == 4 || number == 7 || number == 8 || (number >= 11 && number <= 14)) continue;
      add(esc + "[" + std::to_string(number) + p + "~", key, mods);
    }
  }

  // rxvt: Ctrl with ^, Shift with $ in place of ~; Shift- and Ctrl-arrows in lower case.
  for (const auto& [number, key] : tilde) {
    if (vt220_function_keys && (number == 23 || number == 24)) continue;
    add(esc + "[" + std::to_string(number) + "^", key, mod::kCtrl);
    if (number < 11) add(esc + "[" + std::to_string(number) + "$", key, mod::kShift);
  }
  const std::pair<char, NamedKey> lower[] = {
      {'a', NamedKey::kUp}, {'b', NamedKey::kDown}, {'c', NamedKey::kRight}, {'d', NamedKey::kLeft}};
  for (const auto& [letter, key] : lower) {
    add(esc + "[" + letter, key, mod::kShift);
    add(esc + "O" + letter, key, mod::kCtrl);
  }

  if (vt220_function_keys) {
    // Shift-F1..F10 arrive as F11..F20; with Ctrl (rxvt) as F11..F20 with ^.
    const int numbers[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 10; ++i) {
      add(esc + "[" + std::to_string(numbers[i]) + "~", FunctionKey(i + 1), mod::kShift);
      add(esc + "[" + std::to_string(numbers[i]) + "^", FunctionKey(i + 1), mod::kCtrl | mod::kShift);
    }
  }
  return out;
}

}  // namespace quaylot
