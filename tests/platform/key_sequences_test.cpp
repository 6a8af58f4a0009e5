// SPDX-License-Identifier: MIT
#include "platform/key_sequences.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace quaylot {
namespace {

// The sequences the terminal device binds: every xterm form the program's keys use is there,
// meaning the right key, and no sequence is bound to two meanings.
TEST(KeySequences, XtermAndVt220FormsMeanTheRightKeys) {
  // Walks the whole table instead of stopping at the first match, so a second binding of the same
  // bytes is reported; the later one then wins. The substr(1) drops the leading escape byte to
  // keep the message printable. No match gives nullopt.
  auto meaning = [](bool vt220, const std::string& bytes) -> std::optional<std::pair<NamedKey, int>> {
    std::optional<std::pair<NamedKey, int>> found;
    for (const KeySequence& s : KnownKeySequences(vt220)) {
      if (s.bytes != bytes) continue;
      EXPECT_FALSE(found.has_value()) << "bound twice: " << bytes.substr(1);
      found = std::make_pair(s.key, int(s.mods));
    }
    return found;
  };
  // The flag belongs to each case because the same bytes can change meaning with it: "\x1b[23~" is
  // plain F11 without vt220 and Shift+F1 with it.
  const struct {
    bool vt220;
    const char* bytes;
    NamedKey key;
    int mods;
  } cases[] = {
      {false, "\x1b[1;2P", NamedKey::kF1, mod::kShift},   {false, "\x1b[1;5S", NamedKey::kF4, mod::kCtrl},
      {false, "\x1b[1;3Q", NamedKey::kF2, mod::kAlt},     {false, "\x1b[15;2~", NamedKey::kF5, mod::kShift},
      {false, "\x1b[21;5~", NamedKey::kF10, mod::kCtrl},  {false, "\x1b[21;3~", NamedKey::kF10, mod::kAlt},
      {false, "\x1b[19;3~", NamedKey::kF8, mod::kAlt},    {false, "\x1b[1;5D", NamedKey::kLeft, mod::kCtrl},
      {false, "\x1b[1;5C", NamedKey::kRight, mod::kCtrl}, {false, "\x1b[1~", NamedKey::kHome, 0},
      {false, "\x1b[4~", NamedKey::kEnd, 0},              {false, "\x1b[2~", NamedKey::kIns, 0},
      {false, "\x1b[3~", NamedKey::kDel, 0},              {false, "\x1bOP", NamedKey::kF1, 0},
      {false, "\x1b[23~", NamedKey::kF11, 0},             {false, "\x1bOd", NamedKey::kLeft, mod::kCtrl},
      {false, "\x1b[11^", NamedKey::kF1, mod::kCtrl},     {false, "\x1b[[E", NamedKey::kF5, 0},
      {true, "\x1b[23~", NamedKey::kF1, mod::kShift},     {true, "\x1b[34~", NamedKey::kF10, mod::kShift},
      {true, "\x1b[28~", NamedKey::kF5, mod::kShift},     {true, "\x1b[1;5D", NamedKey::kLeft, mod::kCtrl},
  };
  for (const auto& c : cases) {
    const auto m = meaning(c.vt220, c.bytes);
    // Fatal, unlike the checks after it, since they dereference m.
    ASSERT_TRUE(m.has_value()) << std::string(c.bytes).substr(1);
    EXPECT_EQ(m->first, c.key) << std::string(c.bytes).substr(1);
    EXPECT_EQ(m->second, c.mods) << std::string(c.bytes).substr(1);
  }
  for (bool vt220 : {false, true}) {
    // The result is dropped on purpose: the call is made for the duplicate check inside the
    // lambda, which this extends from the sequences listed above to every one in both tables.
    for (const KeySequence& s : KnownKeySequences(vt220)) meaning(vt220, s.bytes);
  }
  // The choice goes by terminal name, and "screen" falls on the xterm side though it does not
  // contain "xterm".
  EXPECT_TRUE(UsesVt220FunctionKeys("rxvt-unicode-256color"));
  EXPECT_TRUE(UsesVt220FunctionKeys("linux"));
  EXPECT_FALSE(UsesVt220FunctionKeys("xterm-256color"));
  EXPECT_FALSE(UsesVt220FunctionKeys("screen"));
}

}  // namespace
}  // namespace quaylot
