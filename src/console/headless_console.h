// SPDX-License-Identifier: MIT
// The console of a run without a screen (the board commands, which print reports): the
// screen model is kept but shown nowhere, nothing waits, and no key is ever typed.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace quaylot {

class HeadlessConsole : public Console {
 public:
  // Nobody is there to answer: every question is answered as Esc answers it.
  std::uint8_t ReadKey() override { return 27; }
  void Delay(int /*milliseconds*/) override {}
  void Present() override {}
  void Repaint() override {}
  void Tone(int /*hertz*/, int /*milliseconds*/) override {}
  void Suspend() override {}
  void Resume() override {}
};

}  // namespace quaylot
