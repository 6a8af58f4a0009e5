// SPDX-License-Identifier: MIT
// The input sequences of the terminal families (xterm, rxvt, the Linux console), for the
// keys their terminal descriptions often lack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_event.h"

namespace quaylot {

// A terminal input sequence and the key it stands for, as the terminal families send
// them. The terminal device binds every one that its description lacks.
struct KeySequence {
  std::string bytes;
  NamedKey key;
  std::uint8_t mods;
};
// `vt220_function_keys`: the rxvt and Linux console convention, where Shift-F1 sends
// what other terminals send for F11 (ESC [ 23 ~), Shift-F2 F12 and so on.
std::vector<KeySequence> KnownKeySequences(bool vt220_function_keys);
// Whether a terminal of this TERM name numbers its function keys that way.
bool UsesVt220FunctionKeys(std::string_view term);

}  // namespace quaylot
