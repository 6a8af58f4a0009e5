// SPDX-License-Identifier: MIT
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/present_pace.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_renderer.h"

namespace quaylot {
namespace {

// How long a key wait sleeps at most before it looks at the signal flag again.
constexpr int kSignalPollMs = 200;

// The signals that end the program in order, and those that mean it crashed.
constexpr int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A stop asked for (kill -TSTP: Ctrl-Z is a key), and the go-on after any stop.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};

// Once the program is told to end, the terminal may be one that has stopped reading
// (a frozen window, a stalled link): output then waits at most this long for room and
// is dropped after, so that the list is still saved and the program still ends.
constexpr int kStalledOutputMs = 1000;

// What the signal handlers need, set up before they are installed. The handlers may
// only touch these; everything else happens in the key wait.
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_terminal_raw{false};
std::atomic<bool> g_suspended{false};
std::atomic<bool> g_stop_asked{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_output_stalled{false};
int g_blocking_flags = -1;  // the terminal's file flags before output stopped blocking
int g_tty_fd = -1;
termios g_normal_termios{};
char g_reset_sequence[512];
std::size_t g_reset_length = 0;
int g_saved_stderr = -1;    // the real standard error while curses owns the screen
int g_buffered_stderr = -1;  // where standard error goes meanwhile
std::terminate_handler g_previous_terminate = nullptr;

// Whether the terminal takes more output in time, once the program is told to end;
// from then on its writes no longer block.
bool RoomToWrite(int fd) {
  if (g_blocking_flags < 0 && g_tty_fd >= 0) {
    const int flags = ::fcntl(g_tty_fd, F_GETFL);
    if (flags >= 0 && ::fcntl(g_tty_fd, F_SETFL, flags | O_NONBLOCK) == 0) g_blocking_flags = flags;
  }
  pollfd out{fd, POLLOUT, 0};
  int ready;
  do ready = ::poll(&out, 1, kStalledOutputMs);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) g_output_stalled.store(true);
  return ready > 0;
}

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0 && !g_output_stalled.load()) {
    if (g_end_signal.load() != 0 && !RoomToWrite(fd)) return;
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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

void OnJobSignal(int signo) {
  if (signo == SIGCONT) g_continued.store(true);
  // While the command interpreter runs, the terminal is its business.
  else if (!g_suspended.load()) g_stop_asked.store(true);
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

// A string capability of the terminal description; empty when it has none. The delays
// some descriptions hold for old hardware terminals ($<5>) are left out: only curses's
// own output interprets them, and ours would show them as text.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string text = value;
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    if (end > at + 2 && text.find_first_not_of("0123456789.*/", at + 2) == end) text.erase(at, end - at + 1);
    else at += 2;
  }
  return text;
}

void AppendReset(const std::string& text) {
  if (g_reset_length + text.size() > sizeof g_reset_sequence) return;
  std::memcpy(g_reset_sequence + g_reset_length, text.data(), text.size());
  g_reset_length += text.size();
}

// xterm sends Alt-letters as Esc and the letter only with metaSendsEscape, which is off
// by default: on while we run (the user's own setting saved and put back after).
constexpr std::string_view kMetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kMetaSendsEscapeOff = "\x1b[?1036l\x1b[?1036r";

bool IsXterm(std::string_view term) { return term.starts_with("xterm"); }

// A parameterised capability as a function of its numbers; empty when there is none.
template <typename... Numbers>
std::function<std::string(Numbers...)> Parameterised(const char* name) {
  std::string format = Capability(name);
  if (format.empty()) return {};
  return [format](Numbers... numbers) {
    const char* text = tiparm(format.c_str(), numbers...);
    return text != nullptr ? std::string(text) : std::string();
  };
}

// The terminal's sequences for the renderer, from its description; colours only up to
// `colours` (0: none are used).
TerminalCodes CodesFromTerminfo(int colours) {
  TerminalCodes codes;
  const std::string cup = Capability("cup");
  codes.move_to = [cup](int row, int column) { return std::string(tiparm(cup.c_str(), row, column)); };
  codes.column_to = Parameterised<int>("hpa");
  codes.row_to = Parameterised<int>("vpa");
  codes.right = Parameterised<int>("cuf");
  codes.left = Parameterised<int>("cub");
  codes.up = Parameterised<int>("cuu");
  codes.down = Parameterised<int>("cud");
  codes.erase_chars = Parameterised<int>("ech");
  // rep takes the glyph and the whole count; the renderer writes the glyph itself, as
  // it may be more than one byte.
  if (const std::string rep = Capability("rep"); !rep.empty()) {
    const std::string probe = tiparm(rep.c_str(), 'x', 2);
    if (probe.size() > 1 && probe[0] == 'x') {
      codes.repeat = [rep](int n) { return std::string(tiparm(rep.c_str(), 'x', n + 1)).substr(1); };
    }
  }
  codes.request_cursor = Capability("u7");
  codes.carriage_return = Capability("cr");
  codes.backspace = Capability("cub1");
  codes.erase_line = Capability("el");
  codes.clear_screen = Capability("clear");
  codes.reset = Capability("sgr0");
  codes.bold = Capability("bold");
  codes.blink = Capability("blink");
  codes.reverse = Capability("rev");
  const std::string setaf = Capability("setaf"), setab = Capability("setab");
  for (int n = 0; n < std::min(colours, 16) && !setaf.empty(); ++n) {
    codes.foreground[static_cast<std::size_t>(n)] = tiparm(setaf.c_str(), n);
  }
  for (int n = 0; n < std::min(colours, 8) && !setab.empty(); ++n) {
    codes.background[static_cast<std::size_t>(n)] = tiparm(setab.c_str(), n);
  }
  codes.erase_keeps_background = tigetflag("bce") > 0;
  codes.avoid_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  return codes;
}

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

// Curses numbers the colours red-first, the PC blue-first.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { kSixteen, kEight, kNone };

// NO_COLOR set and not empty asks for no colour at all.
bool ColourRefused() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0';
}

void AtExitRestore();

}  // namespace

struct TerminalConsole::Impl {
  SCREEN* curses = nullptr;
  WINDOW* input = nullptr;  // a pad: reading keys from it never makes curses draw
  std::optional<TerminalRenderer> renderer;
  std::string output;
  std::string bell;
  bool meta_sends_escape = false;
  // The terminal's bracketed-paste switches (BE and BD in its description), or empty.
  std::string paste_on, paste_off;
  // The cursor reports still to come from the repeat probe, each meaning that REP works
  // for its kind of glyph.
  std::deque<TerminalRenderer::RepeatReport> repeat_reports;
  bool repeat_tested = false;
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
  struct sigaction previous_job[std::size(kJobSignals)] {};

  void InstallSignals();
  void RestoreSignals();
  void CheckSize();
  void Paint(Screen& screen);
  void ShowNotice();
  TermCell Look(const quaylot::Cell& cell) const;
  void Write(const std::string& bytes) const { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }
  // Hands the terminal to curses to give back: normal colours, the cursor where curses
  // believes it is, xterm's Alt as we found it. With `clear`, the screen is cleared
  // first and the cursor goes to the bottom row from its top-left corner.
  void PrepareEndwin(bool clear = false);
  // Curses takes the terminal again as at the start, and the screen is painted anew.
  void RetakeTerminal();
  // Stops the program when a stop was asked for, giving the terminal back meanwhile, and
  // takes the terminal again after any stop: the shell that ran in between may have
  // changed its modes and screen. Whether the terminal was taken again.
  bool CheckJobControl();
  // Reads one key or resize and feeds it on; false when nothing came within `wait_ms`.
  bool ReadInput(int wait_ms, int& quick_errors);
  // Takes the keys decoded while the notice is up: whether one of them was Q or Esc.
  bool NoticeKeysLeave();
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
  action.sa_handler = OnJobSignal;
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) sigaction(kJobSignals[i], &action, &previous_job[i]);
}

void TerminalConsole::Impl::RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &previous_end[i], nullptr);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &previous_crash[i], nullptr);
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) sigaction(kJobSignals[i], &previous_job[i], nullptr);
}

void TerminalConsole::Impl::CheckSize() {
  too_small = LINES < kScreenRows || COLS < kScreenColumns;
  if (renderer) renderer->SetTerminalSize(COLS, LINES);
}

TermCell TerminalConsole::Impl::Look(const quaylot::Cell& cell) const {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  TermCell look;
  look.glyph = unicode ? Cp437ToUnicode(cell.ch) : static_cast<char32_t>(static_cast<unsigned char>(Cp437ToAscii(cell.ch)));
  look.style.blink = (cell.attr & 0x80) != 0;
  switch (colours) {
    case ColourMode::kSixteen:
      look.style.fg = static_cast<std::int8_t>(kCursesColour[fg & 7] + (fg & 8));
      look.style.bg = static_cast<std::int8_t>(kCursesColour[bg]);
      break;
    case ColourMode::kEight:
      look.style.fg = static_cast<std::int8_t>(kCursesColour[fg & 7]);
      look.style.bg = static_cast<std::int8_t>(kCursesColour[bg]);
      look.style.bold = (fg & 8) != 0;
      break;
    case ColourMode::kNone:
      look.style.reverse = bg != 0;
      look.style.bold = (fg & 8) != 0;
      break;
  }
  return look;
}

void TerminalConsole::Impl::ShowNotice() {
  if (notice_shown) return;
  const std::string lines[] = {
      "Quaylot needs a terminal of",
      "80 columns and 25 rows.",
      "This one has " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".",
      "Please make it larger,",
      "or press Q or Esc to save and leave.",
  };
  const int count = static_cast<int>(std::size(lines));
  std::string out = Capability("sgr0") + Capability("clear");
  const std::string cup = Capability("cup");
  const int top = std::max(0, (LINES - count) / 2);
  for (int i = 0; i < count && top + i < LINES; ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), COLS);
    out += tiparm(cup.c_str(), top + i, std::max(0, (COLS - length) / 2));
    out.append(lines[i], 0, static_cast<std::size_t>(length));
  }
  out += tiparm(cup.c_str(), 0, 0);
  Write(out);
  renderer->Invalidate();
  notice_shown = true;
}

void TerminalConsole::Impl::Paint(Screen& screen) {
  const bool bells = screen.TakeBells() > 0;
  if (too_small) {
    if (bells) Write(bell);
    ShowNotice();
    return;
  }
  const int column = std::clamp(screen.CursorColumn(), 1, kScreenColumns);
  const int row = std::clamp(screen.CursorRow(), 1, kScreenRows);
  if (!bells && !force_paint && screen.Generation() == painted_generation && column == painted_column &&
      row == painted_row)
    return;
  TerminalRenderer::Frame frame;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      frame[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))] = Look(screen.At(c, r));
    }
  }
  output.clear();
  if (bells) output += bell;
  renderer->Update(frame, row - 1, column - 1, output);
  if (!repeat_tested) {
    if (auto reports = renderer->TestRepeat(row - 1, column - 1, output)) {
      repeat_reports.assign(reports->begin(), reports->end());
      repeat_tested = true;
    }
  }
  Write(output);
  force_paint = false;
  painted_generation = screen.Generation();
  painted_column = column;
  painted_row = row;
}

void TerminalConsole::Impl::PrepareEndwin(bool clear) {
  std::string out;
  renderer->ResetStyle(out);
  out += Capability("op");
  if (meta_sends_escape) out += kMetaSendsEscapeOff;
  out += paste_off;
  if (clear) out += Capability("clear");
  Write(out);
  // Curses did not draw the screen, so it must be told where the cursor stands before
  // it moves it to the bottom line for the shell.
  const auto cursor = clear ? std::make_pair(0, 0) : renderer->Cursor().value_or(std::make_pair(0, 0));
  mvcur(cursor.first, cursor.second, LINES - 1, 0);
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

  d.unicode = TakeCharacterLocale();

  g_tty_fd = STDOUT_FILENO;
  if (::tcgetattr(STDIN_FILENO, &g_normal_termios) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  // Ours before curses starts, so that curses leaves SIGINT and SIGTERM to us.
  g_end_signal.store(0);
  g_stop_asked.store(false);
  g_continued.store(false);
  g_output_stalled.store(false);
  d.InstallSignals();
  d.curses = newterm(nullptr, stdout, stdin);
  if (d.curses == nullptr) {
    d.RestoreSignals();
    error = std::string("the terminal type \"") + term + "\" is unknown here";
    return false;
  }
  set_term(d.curses);
  if (Capability("cup").empty()) {
    endwin();
    delscreen(d.curses);
    d.curses = nullptr;
    d.RestoreSignals();
    error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  d.meta_sends_escape = IsXterm(term);
  d.paste_on = Capability("BE");
  d.paste_off = d.paste_on.empty() ? std::string() : Capability("BD");
  if (d.paste_off.empty()) d.paste_on.clear();
  g_reset_length = 0;
  AppendReset(Capability("sgr0"));
  AppendReset(Capability("op"));
  AppendReset(Capability("cnorm"));
  AppendReset(Capability("rmkx"));
  if (d.meta_sends_escape) AppendReset(std::string(kMetaSendsEscapeOff));
  AppendReset(d.paste_off);
  AppendReset(Capability("rmcup"));

  raw();  // also turns off ISIG: Ctrl-C and Ctrl-Z are keys like any other
  noecho();
  nonl();
  d.input = newpad(1, 1);
  intrflush(d.input, FALSE);
  keypad(d.input, TRUE);
  set_escdelay(KeyDecoder::kDefaultEscapeDelayMs);
  curs_set(1);
  // Curses takes the screen (alternate screen, keypad mode, a cleared page); from here
  // on the renderer draws, and curses only reads keys.
  doupdate();
  if (d.meta_sends_escape) d.Write(std::string(kMetaSendsEscapeOn));
  d.Write(d.paste_on);
  const int colours = tigetnum("colors");
  d.colours = ColourRefused() || colours < 8 ? ColourMode::kNone : colours >= 16 ? ColourMode::kSixteen : ColourMode::kEight;
  d.renderer.emplace(CodesFromTerminfo(d.colours == ColourMode::kNone ? 0 : colours), d.unicode);
  d.bell = Capability("bel");
  d.repeat_tested = false;
  d.repeat_reports.clear();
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
  if (g_output_stalled.load()) {
    // Curses would wait for the terminal for ever: only the modes go back.
    ::tcsetattr(g_tty_fd, TCSANOW, &g_normal_termios);
  } else if (!d.suspended) {
    // A terminal without a second screen (the Linux console) would keep the program's
    // last screen above what is printed after it, such as the exit banner.
    d.PrepareEndwin(true);
    endwin();
  }
  d.suspended = false;
  g_suspended.store(false);
  g_terminal_raw.store(false);
  delwin(d.input);
  d.input = nullptr;
  delscreen(d.curses);
  d.curses = nullptr;
  d.renderer.reset();
  d.RestoreSignals();
  std::fflush(stdout);
  ReleaseStderr();
  if (g_blocking_flags >= 0) ::fcntl(g_tty_fd, F_SETFL, g_blocking_flags);
  g_blocking_flags = -1;
  g_active_console = nullptr;
}

namespace {

// Whether the terminal has gone away (the other end of a pseudo-terminal closed).
bool InputHungUp() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool TerminalConsole::EndRequested() const { return impl_->started && g_end_signal.load() != 0; }

void TerminalConsole::CheckEndSignal() {
  const int signo = g_end_signal.load();
  // The hangup handler may wait for keys itself (a failure notice): it goes on.
  if (signo != 0 && !impl_->hangup_called) Leave(128 + signo);
}

void TerminalConsole::Leave(int exit_code) {
  Impl& d = *impl_;
  d.hangup_called = true;
  if (hangup_handler_) hangup_handler_();
  Stop();
  std::exit(exit_code);
}

bool TerminalConsole::Impl::NoticeKeysLeave() {
  // Nobody can see what a key would do; only leaving is offered. Esc is a lone Esc, told
  // from Alt-keys and escape sequences by the decoder.
  bool leave = false;
  while (decoder.HasByte()) {
    const std::uint8_t byte = decoder.TakeByte();
    if (byte == 0) {
      if (decoder.HasByte()) decoder.TakeByte();
      continue;
    }
    leave = leave || byte == 'q' || byte == 'Q' || byte == 27;
  }
  return leave;
}

bool TerminalConsole::Impl::ReadInput(int wait_ms, int& quick_errors) {
  wtimeout(input, wait_ms);
  const std::int64_t before = MonotonicMs();
  wint_t value = 0;
  const int status = wget_wch(input, &value);
  const std::int64_t now = MonotonicMs();
  if (status == ERR) {
    // A read that fails at once, again and again, is a terminal that is gone.
    if (wait_ms > 0 && now - before < wait_ms / 2 && (InputHungUp() || ++quick_errors > 100)) OnEndSignal(SIGHUP);
    decoder.Tick(now);
    return false;
  }
  quick_errors = 0;
  if (status == KEY_CODE_YES && value == KEY_RESIZE) {
    CheckSize();
    notice_shown = false;
    force_paint = true;
    return true;
  }
  if (const std::optional<KeyEvent> event = keys.Translate(status == KEY_CODE_YES, value)) decoder.Feed(*event, now);
  if (const auto report = decoder.TakeCursorReport(); report && !repeat_reports.empty()) {
    // The reports come in the order the probe asked for them.
    const TerminalRenderer::RepeatReport expected = repeat_reports.front();
    repeat_reports.pop_front();
    renderer->AllowRepeat(expected.wide, *report == std::make_pair(expected.row, expected.column));
  }
  return true;
}

std::uint8_t TerminalConsole::ReadKey() {
  Impl& d = *impl_;
  if (!d.started) return 27;
  int quick_errors = 0;
  for (;;) {
    CheckEndSignal();
    d.CheckJobControl();
    if (d.too_small && d.NoticeKeysLeave()) {
      if (!d.hangup_called) Leave(0);
      return 27;  // the hangup handler is already saving: its own question is answered
    }
    if (!d.too_small && d.decoder.HasByte()) {
      d.pace.KeyHandedOut(MonotonicMs());
      return d.decoder.TakeByte();
    }
    // Keys already typed are taken before the screen is painted, so that a burst of
    // them (a held key over a slow link) is painted once, when it has been handled.
    if (!d.ReadInput(0, quick_errors)) {
      d.Paint(screen_);
      const int held = d.decoder.WaitMs(MonotonicMs());
      d.ReadInput(held < 0 ? kSignalPollMs : std::min(held, kSignalPollMs), quick_errors);
    }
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
    if (d.CheckJobControl()) d.Paint(screen_);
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
  // A resize meanwhile is learnt before painting; keys read on the way wait in the decoder.
  int quick_errors = 0;
  while (d.ReadInput(0, quick_errors)) {
  }
  if (d.CheckJobControl() || d.pace.Due(MonotonicMs(), keys_waiting)) d.Paint(screen_);
}

void TerminalConsole::Repaint() {
  Impl& d = *impl_;
  if (!d.started || d.suspended) return;
  d.renderer->Invalidate();
  d.notice_shown = false;
  d.force_paint = true;
}

void TerminalConsole::Tone(int /*hertz*/, int milliseconds) {
  if (impl_->started && !impl_->suspended) impl_->Write(impl_->bell);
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
  d.PrepareEndwin();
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
  d.RetakeTerminal();
  d.suspended = false;
  d.decoder.Clear();
  d.Paint(screen_);
}

void TerminalConsole::Impl::RetakeTerminal() {
  g_continued.store(false);
  reset_prog_mode();
  doupdate();  // curses takes the screen again as at the start
  if (meta_sends_escape) Write(std::string(kMetaSendsEscapeOn));
  Write(paste_on);
  g_terminal_raw.store(true);
  CheckSize();
  notice_shown = false;
  force_paint = true;
}

bool TerminalConsole::Impl::CheckJobControl() {
  if (suspended || (!g_stop_asked.load() && !g_continued.load())) return false;
  PrepareEndwin();
  endwin();
  g_terminal_raw.store(false);
  if (g_stop_asked.exchange(false)) ::raise(SIGSTOP);
  RetakeTerminal();
  return true;
}

}  // namespace quaylot
