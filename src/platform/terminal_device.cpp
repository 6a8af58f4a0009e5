// SPDX-License-Identifier: MIT
#include "platform/terminal_device.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/clock.h"
#include "platform/terminal_signals.h"

namespace quaylot {
namespace {

// xterm sends Alt-letters as Esc and the letter only with metaSendsEscape, which is off
// by default: on while we run (the user's own setting saved and put back after).
constexpr std::string_view kMetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kMetaSendsEscapeOff = "\x1b[?1036l\x1b[?1036r";

const TerminalDevice* g_open_device = nullptr;

bool IsXterm(std::string_view term) { return term.starts_with("xterm"); }

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The locale asked for the character set, as the C library takes it: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; empty when none is.
std::string RequestedCharacterLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool NamesUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// Glyphs go out as UTF-8 when the locale's character set is UTF-8. With no locale
// chosen at all, the terminal is taken to speak UTF-8, as nearly all do; so is it when
// the locale asked for is a UTF-8 one this system lacks. A locale chosen with another
// character set, an explicit C or POSIX among them, gets ASCII.
bool TakeCharacterLocale() {
  std::setlocale(LC_ALL, "");
  // Alone, in case the locale of another category is the one this system lacks.
  const bool found = std::setlocale(LC_CTYPE, "") != nullptr;
  if (LocaleIsUtf8()) return true;
  const std::string requested = RequestedCharacterLocale();
  if (!requested.empty() && (found || !NamesUtf8(requested))) return false;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  return LocaleIsUtf8();
}

// NO_COLOR set and not empty asks for no colour at all.
bool ColourRefused() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0';
}

// Whether the terminal has gone away (the other end of a pseudo-terminal closed).
bool InputHungUp() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Appends a piece of the emergency reset when it fits whole.
void AppendReset(std::string& reset, std::string_view piece) {
  if (reset.size() + piece.size() <= kEmergencyResetBytes) reset += piece;
}

}  // namespace

TerminalDevice::~TerminalDevice() { Close(codes_.reset); }

bool TerminalDevice::CheckTerminal(std::string& error) const {
  if (g_open_device != nullptr) {
    error = "the terminal is already in use";
    return false;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    error = "this program needs a terminal on its standard input and output";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set, so the kind of terminal is unknown";
    return false;
  }
  return true;
}

bool TerminalDevice::StartCurses(const char* term, std::string& error) {
  curses_ = newterm(nullptr, stdout, stdin);
  if (curses_ == nullptr) {
    error = std::string("the terminal type \"") + term + "\" is unknown here";
    return false;
  }
  set_term(curses_);
  if (TerminfoString("cup").empty()) {
    endwin();
    delscreen(curses_);
    curses_ = nullptr;
    error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  return true;
}

void TerminalDevice::ReadSwitches(const char* term) {
  meta_sends_escape_ = IsXterm(term);
  paste_on_ = TerminfoString("BE");
  paste_off_ = paste_on_.empty() ? std::string() : TerminfoString("BD");
  if (paste_off_.empty()) paste_on_.clear();
}

void TerminalDevice::ArmRestore(const termios& normal_modes) {
  std::string reset;
  for (const char* name : {"sgr0", "op", "cnorm", "rmkx"}) AppendReset(reset, TerminfoString(name));
  if (meta_sends_escape_) AppendReset(reset, kMetaSendsEscapeOff);
  AppendReset(reset, paste_off_);
  AppendReset(reset, TerminfoString("rmcup"));
  ArmEmergencyRestore(STDOUT_FILENO, normal_modes, reset);
}

void TerminalDevice::SetModes() {
  raw();  // also turns off ISIG: Ctrl-C and Ctrl-Z are keys like any other
  noecho();
  nonl();
  input_ = newpad(1, 1);
  intrflush(input_, FALSE);
  keypad(input_, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
}

void TerminalDevice::ShowSwitchesOn() const {
  if (meta_sends_escape_) Write(kMetaSendsEscapeOn);
  Write(paste_on_);
}

bool TerminalDevice::Open(std::string& error) {
  if (open_) return true;
  if (!CheckTerminal(error)) return false;
  const char* term = std::getenv("TERM");
  utf8_ = TakeCharacterLocale();
  termios normal_modes{};
  if (::tcgetattr(STDIN_FILENO, &normal_modes) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  // Ours before curses starts, so that curses leaves SIGINT and SIGTERM to us.
  InstallTerminalSignals();
  if (!StartCurses(term, error)) {
    RestoreTerminalSignals();
    return false;
  }
  ReadSwitches(term);
  ArmRestore(normal_modes);
  SetModes();
  // Curses takes the screen (alternate screen, keypad mode, a cleared page); from here
  // on the console draws, and curses only reads keys.
  doupdate();
  ShowSwitchesOn();
  const int colours = tigetnum("colors");
  colours_ = ColourRefused() || colours < 8 ? 0 : colours;
  codes_ = TerminfoCodes(colours_);
  keys_.Bind(term);
  SetTerminalRaw(true);
  CaptureStderr();
  InstallTerminateRestore();
  g_open_device = this;
  open_ = true;
  handed_over_ = false;
  quick_errors_ = 0;
  return true;
}

void TerminalDevice::ReleaseScreen(std::string_view reset, std::pair<int, int> cursor, bool clear) {
  std::string out(reset);
  out += TerminfoString("op");
  if (meta_sends_escape_) out += kMetaSendsEscapeOff;
  out += paste_off_;
  if (clear) out += TerminfoString("clear");
  Write(out);
  // Curses did not draw the screen, so it must be told where the cursor stands before
  // it moves it to the bottom line for the shell.
  if (clear) cursor = {0, 0};
  mvcur(cursor.first, cursor.second, LINES - 1, 0);
  endwin();
  SetTerminalRaw(false);
}

void TerminalDevice::RetakeScreen() {
  ClearContinued();
  reset_prog_mode();
  doupdate();  // curses takes the screen again as at the start
  ShowSwitchesOn();
  SetTerminalRaw(true);
}

void TerminalDevice::Close(std::string_view reset) {
  if (!open_) return;
  open_ = false;
  if (OutputStalled()) {
    // Curses would wait for the terminal for ever: only the modes go back.
    RestoreNormalModes();
  } else if (!handed_over_) {
    // A terminal without a second screen (the Linux console) would keep the program's
    // last screen above what is printed after it, such as the exit banner.
    ReleaseScreen(reset, {0, 0}, true);
  }
  handed_over_ = false;
  SetShellRunning(false);
  SetTerminalRaw(false);
  delwin(input_);
  input_ = nullptr;
  delscreen(curses_);
  curses_ = nullptr;
  RestoreTerminalSignals();
  std::fflush(stdout);
  ReleaseStderr();
  RestoreBlockingOutput();
  g_open_device = nullptr;
}

void TerminalDevice::HandOver(std::string_view reset, std::pair<int, int> cursor) {
  if (!open_ || handed_over_) return;
  def_prog_mode();
  ReleaseScreen(reset, cursor, false);
  ReleaseStderr();
  SetShellRunning(true);
  handed_over_ = true;
}

void TerminalDevice::TakeBack() {
  if (!open_ || !handed_over_) return;
  SetShellRunning(false);
  CaptureStderr();
  RetakeScreen();
  handed_over_ = false;
}

bool TerminalDevice::JobSignalPending() const { return open_ && !handed_over_ && quaylot::JobSignalPending(); }

void TerminalDevice::ServeJobSignal(std::string_view reset, std::pair<int, int> cursor) {
  ReleaseScreen(reset, cursor, false);
  if (TakeStopRequest()) ::raise(SIGSTOP);
  RetakeScreen();
}

int TerminalDevice::Columns() const { return COLS; }

int TerminalDevice::Rows() const { return LINES; }

void TerminalDevice::Write(std::string_view bytes) const { WriteToTerminal(STDOUT_FILENO, bytes); }

TerminalInput TerminalDevice::Read(int wait_ms) {
  wtimeout(input_, wait_ms);
  const std::int64_t before = MonotonicMs();
  wint_t value = 0;
  const int status = wget_wch(input_, &value);
  TerminalInput input;
  input.at_ms = MonotonicMs();
  if (status == ERR) {
    // A read that fails at once, again and again, is a terminal that is gone.
    if (wait_ms > 0 && input.at_ms - before < wait_ms / 2 && (InputHungUp() || ++quick_errors_ > 100)) NoteHangUp();
    return input;
  }
  quick_errors_ = 0;
  if (status == KEY_CODE_YES && value == KEY_RESIZE) {
    input.kind = TerminalInput::Kind::kResize;
    return input;
  }
  input.kind = TerminalInput::Kind::kKey;
  input.key = keys_.Translate(status == KEY_CODE_YES, value);
  if (status != KEY_CODE_YES && value == 27 && NothingFollows()) input.key = KeyEvent::WaitedEsc();
  return input;
}

bool TerminalDevice::NothingFollows() {
  // In keypad mode curses gives an Esc only after the escape delay, or at once with the
  // bytes that followed it kept for the next read: look, and put back what is there.
  wtimeout(input_, 0);
  wint_t next = 0;
  const int status = wget_wch(input_, &next);
  if (status == ERR) return true;
  if (status == KEY_CODE_YES) ungetch(static_cast<int>(next));
  else unget_wch(static_cast<wchar_t>(next));
  return false;
}

bool TerminalDevice::InputWaiting() const {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

int TerminalDevice::EndSignal() const { return quaylot::EndSignal(); }

}  // namespace quaylot
