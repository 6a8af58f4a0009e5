// SPDX-License-Identifier: MIT
#include "platform/terminal_keys.h"

#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/key_sequences.h"

namespace quaylot {
namespace {

// Codes for the sequences we bind ourselves, far above those ncurses gives the keys of
// a terminal description: the standard ones up to KEY_MAX, then one after the other for
// its extended strings. So the block is free when its first code is; only then is each
// code not checked again (a check walks the whole key tree, and there are over a hundred
// sequences to bind before the first screen).
constexpr int kFirstPrivateCode = 0x4000;

bool CodeInUse(int code) { return has_key(code) == TRUE; }

}  // namespace

void TerminalKeys::Bind(const std::string& term) {
  codes_.clear();
  const struct {
    int code;
    NamedKey key;
    std::uint8_t mods;
  } standard[] = {
      {KEY_UP, NamedKey::kUp, 0},          {KEY_DOWN, NamedKey::kDown, 0},      {KEY_LEFT, NamedKey::kLeft, 0},
      {KEY_RIGHT, NamedKey::kRight, 0},    {KEY_HOME, NamedKey::kHome, 0},      {KEY_END, NamedKey::kEnd, 0},
      {KEY_PPAGE, NamedKey::kPgUp, 0},     {KEY_NPAGE, NamedKey::kPgDn, 0},     {KEY_IC, NamedKey::kIns, 0},
      {KEY_DC, NamedKey::kDel, 0},         {KEY_B2, NamedKey::kCenter, 0},      {KEY_A1, NamedKey::kHome, 0},
      {KEY_A3, NamedKey::kPgUp, 0},        {KEY_C1, NamedKey::kEnd, 0},         {KEY_C3, NamedKey::kPgDn, 0},
      {KEY_FIND, NamedKey::kHome, 0},      {KEY_SELECT, NamedKey::kEnd, 0},     {KEY_BTAB, NamedKey::kBackTab, 0},
      {KEY_ENTER, NamedKey::kEnter, 0},    {KEY_BACKSPACE, NamedKey::kBackspace, 0},
      {KEY_SR, NamedKey::kUp, mod::kShift}, {KEY_SF, NamedKey::kDown, mod::kShift},
      {KEY_SLEFT, NamedKey::kLeft, mod::kShift}, {KEY_SRIGHT, NamedKey::kRight, mod::kShift},
      {KEY_SHOME, NamedKey::kHome, mod::kShift}, {KEY_SEND, NamedKey::kEnd, mod::kShift},
      {KEY_SIC, NamedKey::kIns, mod::kShift}, {KEY_SDC, NamedKey::kDel, mod::kShift},
      {KEY_SPREVIOUS, NamedKey::kPgUp, mod::kShift}, {KEY_SNEXT, NamedKey::kPgDn, mod::kShift},
  };
  for (const auto& entry : standard) Map(entry.code, entry.key, entry.mods);
  for (int n = 1; n <= 12; ++n) Map(KEY_F(n), FunctionKey(n), 0);

  // Modified cursor keys that the terminal description names (kLFT5 and so on): their
  // codes differ between descriptions, so they are found by name.
  const std::pair<const char*, NamedKey> extended[] = {
      {"UP", NamedKey::kUp},    {"DN", NamedKey::kDown}, {"LFT", NamedKey::kLeft}, {"RIT", NamedKey::kRight},
      {"HOM", NamedKey::kHome}, {"END", NamedKey::kEnd}, {"IC", NamedKey::kIns},   {"DC", NamedKey::kDel},
      {"NXT", NamedKey::kPgDn}, {"PRV", NamedKey::kPgUp}};
  for (const auto& [base, key] : extended) {
    for (int m = 2; m <= 8; ++m) {
      std::string name = std::string("k") + base + std::to_string(m);
      const char* sequence = tigetstr(name.c_str());
      if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1) || *sequence == '\0') continue;
      const int code = key_defined(sequence);
      if (code > 0) Map(code, key, static_cast<std::uint8_t>(m - 1));
    }
  }

  // The sequences terminals send, whether or not the description lists them: one
  // already known keeps its code and gets our meaning, a new one gets a code of ours.
  int next_code = kFirstPrivateCode;
  const bool block_free = !CodeInUse(kFirstPrivateCode);
  for (const KeySequence& sequence : KnownKeySequences(UsesVt220FunctionKeys(term))) {
    int code = key_defined(sequence.bytes.c_str());
    if (code < 0) continue;  // a prefix of a longer bound sequence, or the other way round
    if (code == 0) {
      while (!block_free && CodeInUse(next_code)) ++next_code;
      code = next_code++;
      if (define_key(sequence.bytes.c_str(), code) != OK) continue;
    }
    Map(code, sequence.key, sequence.mods);
  }
}

std::optional<KeyEvent> TerminalKeys::Translate(bool is_key, unsigned value) const {
  if (!is_key) return KeyEvent::Char(static_cast<char32_t>(value));
  const auto it = codes_.find(static_cast<int>(value));
  if (it == codes_.end()) return std::nullopt;
  return KeyEvent::Key(it->second.first, it->second.second);
}

}  // namespace quaylot
