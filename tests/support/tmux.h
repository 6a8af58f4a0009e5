// SPDX-License-Identifier: MIT
// End-to-end tests in a real terminal: a program runs in a pane of a private tmux
// server of its own, 80x25, and the test types keys and reads the screen back, with
// colours. Works without a controlling terminal and without TERM (as in CI).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace quaylot::testing {

// One cell of a captured screen, back in PC terms.
struct TmuxCell {
  std::uint8_t ch = ' ';  // code page 437 byte ('?' for a glyph the PC set lacks)
  int fg = 7;             // PC colour 0..15
  int bg = 0;             // PC background 0..7 (0..15 if the terminal showed a bright one)
  bool blink = false;
  std::uint8_t Attr() const { return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15)); }
};

class Tmux {
 public:
  struct Options {
    std::string term = "xterm-256color";  // TERM of the program; also tmux-256color, screen
    std::string cwd;                      // working directory of the program; empty: the test's
    std::vector<std::pair<std::string, std::string>> env;  // set for the program
    std::vector<std::string> unset_env;                    // removed for the program
    int columns = 80;
    int rows = 25;
  };

  using Rows = std::vector<std::string>;
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultWait{10000};

  // Starts the server and runs `command` through sh in its only pane. Throws
  // std::runtime_error when tmux cannot be started.
  explicit Tmux(const std::string& command, Options options);
  explicit Tmux(const std::string& command) : Tmux(command, Options{}) {}
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Keys by tmux name ("Enter", "Escape", "F1", "S-F1", "C-Left", "M-i", "C-c", "q").
  void SendKeys(std::initializer_list<std::string> keys);
  void SendKeys(const std::vector<std::string>& keys);
  // Literal text, character by character.
  void SendText(const std::string& text);
  // Text pasted as a terminal pastes it: bracketed when the program asked for that,
  // with each line end a CR.
  void Paste(const std::string& text);
  // Raw bytes, as if the terminal had sent them.
  void SendBytes(const std::string& bytes);

  // The visible screen as UTF-8 rows, each padded to the pane's width.
  Rows Capture() const;
  // The visible screen as rows of code page 437 bytes.
  Rows CaptureCp437() const;
  // The visible screen as cells with colours.
  std::vector<std::vector<TmuxCell>> CaptureWithColours() const;
  // Everything the pane has shown, scrolled-off lines first, as UTF-8 rows.
  Rows History() const;
  // Where the terminal's cursor stands, 1-based (column, row).
  std::pair<int, int> Cursor() const;

  // Polls the screen until `ready` holds; false at the deadline.
  bool WaitFor(const std::function<bool(const Rows&)>& ready, std::chrono::milliseconds wait = kDefaultWait) const;
  // Waits until some row holds `text` (UTF-8).
  bool WaitForText(const std::string& text, std::chrono::milliseconds wait = kDefaultWait) const;
  // The program's exit code once it has ended; nullopt at the deadline.
  std::optional<int> WaitForExit(std::chrono::milliseconds wait = kDefaultWait) const;

  void Resize(int columns, int rows);
  // The process id of the pane's shell (the program's parent).
  int PanePid() const;
  // Writes to the pane's terminal from outside, as another program (a background job,
  // wall) would: it shows over what the program drew.
  void WriteToTerminal(const std::string& bytes) const;
  // The screen as one text, for failure messages.
  std::string Dump() const;

  const TempDir& dir() const { return dir_; }

 private:
  std::string Run(const std::vector<std::string>& args, bool check = true) const;
  void StartWatchdog();


  TempDir dir_;  // socket, status file
  std::string socket_name_;
  std::string status_path_;
  int columns_;
  int rows_;
  int watchdog_fd_ = -1;   // closing it, or our death, makes the watchdog end the server
  int watchdog_pid_ = -1;
};

// Parses `capture-pane -p -e` output into cells, keeping one running attribute state
// from the top, as tmux sends only the changes.
std::vector<std::vector<TmuxCell>> ParseColourCapture(const std::string& text, int columns, int rows);

// Quotes a text for sh.
std::string ShellQuote(const std::string& text);

}  // namespace quaylot::testing
