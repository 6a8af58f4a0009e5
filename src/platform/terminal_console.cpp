#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/present_pace.h"
#include "platform/terminal_keys.h"

namespace quaylot {
namespace {

// How long a key wait sleeps at most before it looks at the signal flag again.
constexpr int kSignalPollMs = 200;

// The signals that end the program in order, and those that mean it crashed.
constexpr int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the signal handlers need, set up before they are installed. The handlers may
// only touch these; everything else happens in the key wait.
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_terminal_raw{false};
std::atomic<bool> g_suspended{false};
int g_tty_fd = -1;
termios g_normal_termios{};
char g_reset_sequence[512];
std::size_t g_reset_length = 0;
int g_saved_stderr = -1;    // the real standard error while curses owns the screen
int g_buffered_stderr = -1;  // where standard error goes meanwhile
std::terminate_handler g_previous_terminate = nullptr;

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Puts standard error back and shows what was written to it meanwhile. Only
// async-signal-safe calls: it also runs from the crash handler.
void ReleaseStderr() {
  if (g_saved_stderr < 0) return;
  ::dup2(g_saved_stderr, STDERR_FILENO);
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(g_buffered_stderr, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  // Empty again for the next time; the offset is shared with the copy that was fd 2.
  if (::ftruncate(g_buffered_stderr, 0) == 0) ::lseek(g_buffered_stderr, 0, SEEK_SET);
  ::close(g_saved_stderr);
  g_saved_stderr = -1;
}

// Standard error would scribble over the screen: keep it until the terminal is back.
void CaptureStderr() {
  if (g_saved_stderr >= 0) return;
  if (g_buffered_stderr < 0) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return;
    g_buffered_stderr = ::dup(fileno(file));
    std::fclose(file);
    if (g_buffered_stderr < 0) return;
  }
  std::fflush(stderr);
  g_saved_stderr = ::dup(STDERR_FILENO);
  if (g_saved_stderr >= 0) ::dup2(g_buffered_stderr, STDERR_FILENO);
}

// The terminal back to how we found it, without curses: endwin is not safe in a
// signal handler, so write the reset sequences and the saved modes directly.
void EmergencyRestore() {
  if (g_terminal_raw.exchange(false)) {
    WriteAll(g_tty_fd, g_reset_sequence, g_reset_length);
    ::tcsetattr(g_tty_fd, TCSADRAIN, &g_normal_termios);
  }
  ReleaseStderr();
}

void OnEndSignal(int signo) {
  // While the command interpreter runs, Ctrl-C and Ctrl-\ there are meant for it.
  if (g_suspended.load() && (signo == SIGINT || signo == SIGQUIT)) return;
  int expected = 0;
  g_end_signal.compare_exchange_strong(expected, signo);
}

void OnCrashSignal(int signo) {
  EmergencyRestore();
  // SA_RESETHAND has put the default action back: raised again, the signal ends the
  // process as it would have without us (with a core dump where enabled).
  ::raise(signo);
}

void OnTerminate() {
  EmergencyRestore();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (g_reset_length + length > sizeof g_reset_sequence) return;
  std::memcpy(g_reset_sequence + g_reset_length, value, length);
  g_reset_length += length;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Curses numbers the colours red-first, the PC blue-first.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { kSixteen, kEight, kNone };

void AtExitRestore();

}  // namespace

struct TerminalConsole::Impl {
  SCREEN* curses = nullptr;
  bool started = false;
  bool suspended = false;
  bool unicode = true;
  bool too_small = false;
  bool notice_shown = false;
  bool force_paint = true;
  bool hangup_called = false;
  ColourMode colours = ColourMode::kNone;
  std::uint64_t painted_generation = 0;
  int painted_column = 0, painted_row = 0;
  TerminalKeys keys;
  KeyDecoder decoder;
  PresentPace pace;
  struct sigaction previous_end[std::size(kEndSignals)] {};
  struct sigaction previous_crash[std::size(kCrashSignals)] {};

  void InstallSignals();
  void RestoreSignals();
  void SetUpColours();
  void CheckSize() { too_small = LINES < kScreenRows || COLS < kScreenColumns; }
  void Paint(Screen& screen);
  void ShowNotice();
  void Cell(cchar_t& out, const quaylot::Cell& cell) const;
};

namespace {
TerminalConsole* g_active_console = nullptr;

void AtExitRestore() {
  if (g_active_console != nullptr) g_active_console->Stop();
}
}  // namespace

void TerminalConsole::Impl::InstallSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndSignal;
  action.sa_flags = 0;  // no SA_RESTART: the key wait should wake up
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &action, &previous_end[i]);
  action.sa_handler = OnCrashSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &action, &previous_crash[i]);
}

void TerminalConsole::Impl::RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &previous_end[i], nullptr);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &previous_crash[i], nullptr);
}

void TerminalConsole::Impl::SetUpColours() {
  colours = ColourMode::kNone;
  if (!has_colors() || start_color() != OK) return;
  // Pair 0 cannot be changed: let it be grey on black, the PC's normal text, and
  // number the others so that grey on black lands on 0.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colours = ColourMode::kSixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const int pair = bg * 16 + (fg ^ 7);
        if (pair == 0) continue;
        init_pair(static_cast<short>(pair), static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colours = ColourMode::kEight;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        const int pair = bg * 8 + (fg ^ 7);
        if (pair != 0) init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

void TerminalConsole::Impl::Cell(cchar_t& out, const quaylot::Cell& cell) const {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours) {
    case ColourMode::kSixteen:
      pair = static_cast<short>(bg * 16 + (fg ^ 7));
      break;
    case ColourMode::kEight:
      pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case ColourMode::kNone:
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      break;
  }
  wchar_t text[2] = {unicode ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch)) : static_cast<wchar_t>(Cp437ToAscii(cell.ch)),
                     L'\0'};
  setcchar(&out, text, attrs, pair, nullptr);
}

void TerminalConsole::Impl::ShowNotice() {
  if (notice_shown) return;
  werase(stdscr);
  const std::string lines[] = {
      "Quaylot needs a terminal of",
      "80 columns and 25 rows.",
      "This one has " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".",
      "Please make it larger.",
  };
  const int top = std::max(0, (LINES - 4) / 2);
  for (int i = 0; i < 4 && top + i < LINES; ++i) {
    const int length = static_cast<int>(lines[i].size());
    mvwaddnstr(stdscr, top + i, std::max(0, (COLS - length) / 2), lines[i].c_str(), std::min(length, COLS));
  }
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
  notice_shown = true;
}

void TerminalConsole::Impl::Paint(Screen& screen) {
  if (screen.TakeBells() > 0) beep();
  if (too_small) {
    ShowNotice();
    return;
  }
  const int column = std::clamp(screen.CursorColumn(), 1, kScreenColumns);
  const int row = std::clamp(screen.CursorRow(), 1, kScreenRows);
  if (!force_paint && screen.Generation() == painted_generation && column == painted_column && row == painted_row) return;
  cchar_t cells[kScreenColumns];
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) Cell(cells[c - 1], screen.At(c, r));
    mvwadd_wchnstr(stdscr, r - 1, 0, cells, kScreenColumns);
  }
  wmove(stdscr, row - 1, column - 1);
  wrefresh(stdscr);
  force_paint = false;
  painted_generation = screen.Generation();
  painted_column = column;
  painted_row = row;
}

TerminalConsole::TerminalConsole() : impl_(new Impl) {}

TerminalConsole::~TerminalConsole() {
  Stop();
  delete impl_;
}

bool TerminalConsole::Start(std::string& error) {
  Impl& d = *impl_;
  if (d.started) return true;
  if (g_active_console != nullptr) {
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

  // Glyphs go out as UTF-8. With no locale chosen at all, assume the terminal speaks
  // UTF-8 as nearly all do; a locale chosen with another character set gets ASCII.
  std::setlocale(LC_ALL, "");
  if (!LocaleIsUtf8()) {
    const char* chosen = std::setlocale(LC_CTYPE, nullptr);
    if (chosen != nullptr && (std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)) {
      if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
    }
  }
  d.unicode = LocaleIsUtf8();

  g_tty_fd = STDOUT_FILENO;
  if (::tcgetattr(STDIN_FILENO, &g_normal_termios) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  // Ours before curses starts, so that curses leaves SIGINT and SIGTERM to us.
  g_end_signal.store(0);
  d.InstallSignals();
  d.curses = newterm(nullptr, stdout, stdin);
  if (d.curses == nullptr) {
    d.RestoreSignals();
    error = std::string("the terminal type \"") + term + "\" is unknown here";
    return false;
  }
  set_term(d.curses);
  g_reset_length = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");

  raw();  // also turns off ISIG: Ctrl-C and Ctrl-Z are keys like any other
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(KeyDecoder::kDefaultEscapeDelayMs);
  curs_set(1);
  d.SetUpColours();
  d.keys.Bind(term);
  d.decoder.Clear();

  g_terminal_raw.store(true);
  CaptureStderr();
  static bool exit_hooks = false;
  if (!exit_hooks) {
    std::atexit(AtExitRestore);
    g_previous_terminate = std::set_terminate(OnTerminate);
    exit_hooks = true;
  }
  g_active_console = this;
  d.started = true;
  d.suspended = false;
  d.hangup_called = false;
  d.CheckSize();
  d.force_paint = true;
  d.notice_shown = false;
  return true;
}

void TerminalConsole::Stop() {
  Impl& d = *impl_;
  if (!d.started) return;
  d.started = false;
  if (!d.suspended) {
    endwin();
  }
  d.suspended = false;
  g_suspended.store(false);
  g_terminal_raw.store(false);
  delscreen(d.curses);
  d.curses = nullptr;
  d.RestoreSignals();
  std::fflush(stdout);
  ReleaseStderr();
  g_active_console = nullptr;
}

namespace {

// Whether the terminal has gone away (the other end of a pseudo-terminal closed).
bool InputHungUp() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

void TerminalConsole::CheckEndSignal() {
  Impl& d = *impl_;
  const int signo = g_end_signal.load();
  if (signo == 0 || d.hangup_called) return;
  d.hangup_called = true;
  if (hangup_handler_) hangup_handler_();
  Stop();
  std::exit(128 + signo);
}

std::uint8_t TerminalConsole::ReadKey() {
  Impl& d = *impl_;
  if (!d.started) return 27;
  int quick_errors = 0;
  for (;;) {
    CheckEndSignal();
    if (d.decoder.HasByte()) {
      d.pace.KeyHandedOut(MonotonicMs());
      return d.decoder.TakeByte();
    }
    d.Paint(screen_);
    const int held = d.decoder.WaitMs(MonotonicMs());
    const int wait = held < 0 ? kSignalPollMs : std::min(held, kSignalPollMs);
    wtimeout(stdscr, wait);
    const std::int64_t before = MonotonicMs();
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    const std::int64_t now = MonotonicMs();
    if (status == ERR) {
      // A read that fails at once, again and again, is a terminal that is gone.
      if (now - before < wait / 2 && (InputHungUp() || ++quick_errors > 100)) OnEndSignal(SIGHUP);
      d.decoder.Tick(now);
      continue;
    }
    quick_errors = 0;
    if (status == KEY_CODE_YES && value == KEY_RESIZE) {
      d.CheckSize();
      d.notice_shown = false;
      d.force_paint = true;
      werase(stdscr);
      clearok(curscr, TRUE);
      continue;
    }
    if (d.too_small) continue;  // keys typed at an unreadable screen are dropped
    if (auto event = d.keys.Translate(status == KEY_CODE_YES, value)) d.decoder.Feed(*event, now);
  }
}

void TerminalConsole::Delay(int milliseconds) {
  Impl& d = *impl_;
  if (!d.started) {
    SleepMs(milliseconds);
    return;
  }
  d.Paint(screen_);
  const std::int64_t end = MonotonicMs() + milliseconds;
  for (;;) {
    CheckEndSignal();
    const std::int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    napms(static_cast<int>(std::min<std::int64_t>(left, kSignalPollMs)));
  }
}

void TerminalConsole::Present() {
  Impl& d = *impl_;
  if (!d.started || d.suspended) return;
  const auto keys_waiting = [&d] {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return d.decoder.HasByte() || (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0);
  };
  if (d.pace.Due(MonotonicMs(), keys_waiting)) d.Paint(screen_);
}

void TerminalConsole::Tone(int /*hertz*/, int milliseconds) {
  if (impl_->started && !impl_->suspended) beep();
  Delay(milliseconds);
}

// The command interpreter runs on the normal screen, so what the program wrote for the
// operator before handing over ("type EXIT to return") is written there again.
static void PrintScreenText(const Screen& screen, bool unicode) {
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row)
    if (screen.RowText(row).find_first_not_of(' ') != std::string::npos) last = row;
  std::string text;
  for (int row = 1; row <= last; ++row) {
    std::string line = screen.RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    for (char c : line) {
      const auto byte = static_cast<std::uint8_t>(c);
      text += unicode ? Cp437ToUtf8(byte) : std::string(1, Cp437ToAscii(byte));
    }
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void TerminalConsole::Suspend() {
  Impl& d = *impl_;
  if (!d.started || d.suspended) return;
  d.Paint(screen_);
  def_prog_mode();
  endwin();
  g_terminal_raw.store(false);
  ReleaseStderr();
  PrintScreenText(screen_, d.unicode);
  g_suspended.store(true);
  d.suspended = true;
}

void TerminalConsole::Resume() {
  Impl& d = *impl_;
  if (!d.started || !d.suspended) return;
  g_suspended.store(false);
  CaptureStderr();
  reset_prog_mode();
  g_terminal_raw.store(true);
  d.suspended = false;
  d.decoder.Clear();
  d.CheckSize();
  d.notice_shown = false;
  d.force_paint = true;
  clearok(curscr, TRUE);
  d.Paint(screen_);
}

}  // namespace quaylot
