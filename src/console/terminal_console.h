// SPDX-License-Identifier: MIT
// The console on a real terminal: renders the screen model with code page 437 glyphs
// and PC colours through the terminal device, and decodes its keys into PC key codes.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace quaylot {

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes the terminal: alternate screen, raw keys, colours, and the signal handlers
  // that give it back on every way out. False, with the reason, when there is none.
  // Only one console can hold the terminal at a time.
  bool Start(std::string& error);
  // Gives the terminal back (leaving the alternate screen); safe to call twice.
  void Stop();

  std::uint8_t ReadKey() override;
  void Delay(int milliseconds) override;
  void Present() override;
  void Repaint() override;
  void Tone(int hertz, int milliseconds) override;
  void Suspend() override;
  void Resume() override;
  bool EndRequested() const override;

 private:
  // SIGHUP and SIGTERM end the program here, in the key wait and in fixed waits,
  // where the program's state is whole: the hangup handler, the terminal, the exit.
  void CheckEndSignal();
  // Ends the program as a hang-up does: the hangup handler, the terminal, the exit.
  [[noreturn]] void Leave(int exit_code);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quaylot
