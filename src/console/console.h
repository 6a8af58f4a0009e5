// SPDX-License-Identifier: MIT
// The console: the screen model, the PC keyboard and the few timed services the
// program needs. Subsystems draw only on screen() and read only PC key codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/screen.h"

namespace quaylot {

// PC extended scan codes, as they follow a 0 byte from ReadKey().
namespace scan {
inline constexpr std::uint8_t kAltI = 0x17, kAltO = 0x18, kAltB = 0x30;
inline constexpr std::uint8_t kF1 = 0x3B, kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54, kShiftF10 = 0x5D;
inline constexpr std::uint8_t kCtrlF1 = 0x5E, kCtrlF10 = 0x67;
inline constexpr std::uint8_t kAltF1 = 0x68, kAltF10 = 0x71;
inline constexpr std::uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74;
inline constexpr std::uint8_t kAlt1 = 0x78, kAlt0 = 0x81;
}  // namespace scan

// Ctrl-L: on the menus, the key that draws the terminal's screen anew, as in other
// full-screen programs.
inline constexpr std::uint8_t kRepaintKey = 12;

class Console {
 public:
  virtual ~Console() = default;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // One byte of the PC keyboard: a character, or 0 followed (on the next call) by the
  // scan code of an extended key. Shows the screen model before it waits.
  virtual std::uint8_t ReadKey() = 0;
  // A fixed wait (failure notices, tones). Shows the screen model first.
  virtual void Delay(int milliseconds) = 0;
  // Shows the screen model while long work runs (a load, Find's walk over the
  // directories), so that status texts and a moving highlight are seen: at once the
  // first time after a key, then at most about 30 times a second, and not while typed
  // keys wait for work only just begun. The next key wait shows whatever it skipped.
  virtual void Present() = 0;
  // The terminal's screen is drawn anew, whole, at the next paint: something else may
  // have written over it, and only changes are sent otherwise.
  virtual void Repaint() = 0;
  // A tone of the speaker; on a terminal, the bell.
  virtual void Tone(int hertz, int milliseconds) = 0;
  // Hands the terminal back to the system (for the command interpreter) and takes it
  // again; the whole screen is repainted on return.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // Whether the program has been told to end (SIGHUP, SIGTERM) and will at its next key
  // wait or delay: long work that can be given up without loss (a copy) stops early, so
  // that the changed list is saved before a shutdown's grace period runs out.
  virtual bool EndRequested() const { return false; }

  // Called from the key wait when the terminal hangs up or the program is told to end
  // (SIGHUP, SIGTERM), before the console restores the terminal and the process ends.
  void SetHangupHandler(std::function<void()> handler) { hangup_handler_ = std::move(handler); }

  // Whether screen output should take the video BIOS path (the BIOS setting). The
  // terminal has only one path; the setting is kept.
  void SetBiosOutput(bool on) { bios_output_ = on; }
  bool BiosOutput() const { return bios_output_; }

 protected:
  Screen screen_;
  std::function<void()> hangup_handler_;
  bool bios_output_ = false;
};

}  // namespace quaylot
