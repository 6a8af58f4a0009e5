// SPDX-License-Identifier: MIT
// The terminal the program runs on, through ncursesw: taken (alternate screen, raw
// modes, xterm's Alt keys, bracketed paste) and given back on every way out, the codes
// of its description, its size, its keys as key events, and output of bytes, with the
// signals and job control that come with holding it. It knows nothing of what is shown:
// the console draws through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/key_event.h"
#include "platform/terminal_codes.h"
#include "platform/terminal_keys.h"

struct screen;
struct _win_st;
struct termios;

namespace quaylot {

// What one read of the terminal gave.
struct TerminalInput {
  enum class Kind { kNothing, kKey, kResize };
  Kind kind = Kind::kNothing;
  std::optional<KeyEvent> key;  // kKey: nullopt for a key that stands for nothing on the PC keyboard
  std::int64_t at_ms = 0;       // when it came, or when the wait ended (monotonic)
};

class TerminalDevice {
 public:
  TerminalDevice() = default;
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Takes the terminal, with the signal handlers that give it back on every way out.
  // False, with the reason, when there is none. Only one device holds the terminal at a
  // time.
  bool Open(std::string& error);
  // Gives the terminal back, cleared, after `reset` (the normal colours); safe to call
  // twice.
  void Close(std::string_view reset);
  bool IsOpen() const { return open_; }

  // Hands the terminal to the system for the command interpreter: `reset`, then the
  // cursor goes from `cursor` (row and column from 0) to the bottom row.
  void HandOver(std::string_view reset, std::pair<int, int> cursor);
  bool HandedOver() const { return handed_over_; }
  // Takes the terminal again after HandOver: what it shows is then unknown.
  void TakeBack();
  // Whether a stop was asked for or the program went on after one; ServeJobSignal then
  // gives the terminal back as HandOver does, stops when asked, and takes it again (the
  // shell that ran meanwhile may have changed its modes and screen).
  bool JobSignalPending() const;
  void ServeJobSignal(std::string_view reset, std::pair<int, int> cursor);

  // While open: the description's codes, with colours up to Colours().
  const TerminalCodes& Codes() const { return codes_; }
  // Whether glyphs go out as UTF-8 (the locale's character set), else as ASCII.
  bool Utf8() const { return utf8_; }
  // The colours to use: 0 (none: NO_COLOR, or fewer than 8), 8, or 16 and more.
  int Colours() const { return colours_; }
  int Columns() const;
  int Rows() const;

  void Write(std::string_view bytes) const;
  // Waits up to `wait_ms` for a key or a resize.
  TerminalInput Read(int wait_ms);
  // Whether typed input waits to be read.
  bool InputWaiting() const;
  // The end signal that came (SIGHUP, SIGTERM, ...; a terminal gone away is SIGHUP), or 0.
  int EndSignal() const;

 private:
  // After an Esc from curses: whether no byte followed it within the escape delay.
  bool NothingFollows();
  bool CheckTerminal(std::string& error) const;
  bool StartCurses(const char* term, std::string& error);
  void ReadSwitches(const char* term);
  void ArmRestore(const termios& normal_modes);
  void SetModes();
  void ShowSwitchesOn() const;
  // Hands the terminal to curses to give back: `reset`, normal colours, xterm's Alt as
  // we found it, no paste brackets; with `clear`, the screen cleared and the cursor on
  // the bottom row from its top-left corner, else from `cursor`.
  void ReleaseScreen(std::string_view reset, std::pair<int, int> cursor, bool clear);
  void RetakeScreen();

  ::screen* curses_ = nullptr;
  ::_win_st* input_ = nullptr;  // a pad: reading keys from it never makes curses draw
  TerminalCodes codes_;
  TerminalKeys keys_;
  bool open_ = false;
  bool handed_over_ = false;
  bool utf8_ = true;
  int colours_ = 0;
  bool meta_sends_escape_ = false;
  // The terminal's bracketed-paste switches (BE and BD in its description), or empty.
  std::string paste_on_, paste_off_;
  int quick_errors_ = 0;
};

}  // namespace quaylot
