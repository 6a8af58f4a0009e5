// The console on a real terminal, through ncursesw: renders the screen model with
// code page 437 glyphs and PC colours, and decodes terminal keys into PC key codes.
#pragma once

#include <string>

#include "platform/console.h"

namespace quaylot {

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;

  // Takes the terminal: alternate screen, raw keys, colours, and the signal handlers
  // that give it back on every way out. False, with the reason, when there is none.
  bool Start(std::string& error);
  // Gives the terminal back (leaving the alternate screen); safe to call twice.
  void Stop();

  std::uint8_t ReadKey() override;
  void Delay(int milliseconds) override;
  void Tone(int hertz, int milliseconds) override;
  void Suspend() override;
  void Resume() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quaylot
