// SPDX-License-Identifier: MIT
#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

namespace quaylot {
namespace {

// The signals that end the program in order, and those that mean it crashed.
constexpr int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A stop asked for (kill -TSTP: Ctrl-Z is a key), and the go-on after any stop.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};

constexpr int kStalledOutputMs = 1000;

// Set up before the handlers are installed; the handlers touch nothing else.
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_terminal_raw{false};
std::atomic<bool> g_shell_running{false};
std::atomic<bool> g_stop_asked{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_output_stalled{false};
int g_blocking_flags = -1;  // the terminal's file flags before output stopped blocking
int g_tty_fd = -1;
termios g_normal_termios{};
char g_reset_sequence[kEmergencyResetBytes];
std::size_t g_reset_length = 0;
int g_saved_stderr = -1;     // the real standard error while curses owns the screen
int g_buffered_stderr = -1;  // where standard error goes meanwhile
std::terminate_handler g_previous_terminate = nullptr;

struct sigaction g_previous_end[std::size(kEndSignals)]{};
struct sigaction g_previous_crash[std::size(kCrashSignals)]{};
struct sigaction g_previous_job[std::size(kJobSignals)]{};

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

// The terminal back to how we found it, without curses: endwin is not safe in a
// signal handler, so write the reset sequences and the saved modes directly.
void EmergencyRestore() {
  if (g_terminal_raw.exchange(false)) {
    WriteToTerminal(g_tty_fd, std::string_view(g_reset_sequence, g_reset_length));
    ::tcsetattr(g_tty_fd, TCSADRAIN, &g_normal_termios);
  }
  ReleaseStderr();
}

void OnEndSignal(int signo) {
  if (g_shell_running.load() && (signo == SIGINT || signo == SIGQUIT)) return;
  int expected = 0;
  g_end_signal.compare_exchange_strong(expected, signo);
}

void OnJobSignal(int signo) {
  if (signo == SIGCONT) g_continued.store(true);
  else if (!g_shell_running.load()) g_stop_asked.store(true);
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

template <std::size_t N>
void Install(const int (&signals)[N], void (*handler)(int), int flags, struct sigaction (&previous)[N]) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  for (std::size_t i = 0; i < N; ++i) sigaction(signals[i], &action, &previous[i]);
}

template <std::size_t N>
void Restore(const int (&signals)[N], const struct sigaction (&previous)[N]) {
  for (std::size_t i = 0; i < N; ++i) sigaction(signals[i], &previous[i], nullptr);
}

}  // namespace

void InstallTerminalSignals() {
  g_end_signal.store(0);
  g_stop_asked.store(false);
  g_continued.store(false);
  g_output_stalled.store(false);
  Install(kEndSignals, OnEndSignal, 0, g_previous_end);  // no SA_RESTART: the key wait should wake up
  Install(kCrashSignals, OnCrashSignal, SA_RESETHAND | SA_NODEFER, g_previous_crash);
  Install(kJobSignals, OnJobSignal, SA_RESTART, g_previous_job);
}

void RestoreTerminalSignals() {
  Restore(kEndSignals, g_previous_end);
  Restore(kCrashSignals, g_previous_crash);
  Restore(kJobSignals, g_previous_job);
}

int EndSignal() { return g_end_signal.load(); }

void NoteHangUp() { OnEndSignal(SIGHUP); }

void SetShellRunning(bool running) { g_shell_running.store(running); }

bool JobSignalPending() { return g_stop_asked.load() || g_continued.load(); }

bool TakeStopRequest() { return g_stop_asked.exchange(false); }

void ClearContinued() { g_continued.store(false); }

void ArmEmergencyRestore(int tty_fd, const termios& normal_modes, std::string_view reset) {
  g_tty_fd = tty_fd;
  g_normal_termios = normal_modes;
  g_reset_length = std::min(reset.size(), sizeof g_reset_sequence);
  std::memcpy(g_reset_sequence, reset.data(), g_reset_length);
}

void SetTerminalRaw(bool raw) { g_terminal_raw.store(raw); }

void RestoreNormalModes() { ::tcsetattr(g_tty_fd, TCSANOW, &g_normal_termios); }

void InstallTerminateRestore() {
  static bool installed = false;
  if (installed) return;
  g_previous_terminate = std::set_terminate(OnTerminate);
  installed = true;
}

void WriteToTerminal(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0 && !g_output_stalled.load()) {
    if (g_end_signal.load() != 0 && !RoomToWrite(fd)) return;
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool OutputStalled() { return g_output_stalled.load(); }

void RestoreBlockingOutput() {
  if (g_blocking_flags >= 0) ::fcntl(g_tty_fd, F_SETFL, g_blocking_flags);
  g_blocking_flags = -1;
}

// Only async-signal-safe calls: it also runs from the crash handler.
void ReleaseStderr() {
  if (g_saved_stderr < 0) return;
  ::dup2(g_saved_stderr, STDERR_FILENO);
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(g_buffered_stderr, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    WriteToTerminal(STDERR_FILENO, std::string_view(buffer, static_cast<std::size_t>(n)));
    offset += n;
  }
  // Empty again for the next time; the offset is shared with the copy that was fd 2.
  if (::ftruncate(g_buffered_stderr, 0) == 0) ::lseek(g_buffered_stderr, 0, SEEK_SET);
  ::close(g_saved_stderr);
  g_saved_stderr = -1;
}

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

}  // namespace quaylot
