// SPDX-License-Identifier: MIT
#include "support/pty_child.h"

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "support/temp_dir.h"

namespace quaylot::testing {

using std::chrono::milliseconds;

// Starts the program on a new 25 by 80 terminal. The argument and environment pointers refer to
// the caller's strings, which the forked child has its own copy of until execve. `env` is the
// whole environment; nothing is inherited. A bad directory or program does not throw here: it
// shows up later as exit status 126 or 127.
PtyChild::PtyChild(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
  // Everything the child needs is built before the fork.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  started_ = Clock::now();
  pid_ = forkpty(&fd_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

PtyChild::~PtyChild() {
  // Once the child has been waited for, its process number may belong to another process, so it
  // must not be signalled.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(fd_);
}

// Reads until the marker has come and then no byte has arrived for `quiet`, or until the deadline.
// Each read moves the quiet period on: with 50 ms of quiet, a last byte at 1000 ms ends the burst
// at 1050 ms. Running into the deadline leaves the burst incomplete even if the marker was seen.
PtyChild::Burst PtyChild::ReadBurst(std::string_view marker, milliseconds quiet) {
  Burst burst;
  bool seen = false;
  const Clock::time_point give_up = Clock::now() + kDeadline;
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point until = give_up;
    if (seen) until = std::min(give_up, burst.last + quiet);
    if (now >= until) {
      burst.complete = seen && now < give_up;
      return burst;
    }
    pollfd fd{fd_, POLLIN, 0};
    // Rounded up, since a remainder below one millisecond would become 0 and make the loop spin.
    const int ready = poll(&fd, 1, static_cast<int>(std::chrono::ceil<milliseconds>(until - now).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[16384];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return burst;  // the terminal closed: the program has gone
    burst.last = Clock::now();
    burst.bytes.append(buffer, static_cast<std::size_t>(n));
    // The callback gets just the newest chunk, and its replies go out at once, as the program may
    // be waiting for them before it draws on.
    if (answer_) {
      if (const std::string answers = answer_(std::string_view(buffer, static_cast<std::size_t>(n))); !answers.empty()) {
        Send(answers);
      }
    }
    // The whole burst is searched, so a marker split between two reads is found. An empty marker
    // counts as seen with the first bytes.
    if (!seen) seen = marker.empty() || burst.bytes.find(marker) != std::string::npos;
  }
}

// Reads and discards output for the full `wait`, and returns the number of bytes. ppoll is used
// for its finer timeout: 1500000 microseconds become 1 second and 500000000 nanoseconds.
std::size_t PtyChild::Drain(std::chrono::microseconds wait) {
  const Clock::time_point until = Clock::now() + wait;
  char buffer[16384];
  std::size_t got = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
    if (left <= 0) return got;
    pollfd fd{fd_, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    if (ppoll(&fd, 1, &timeout, nullptr) <= 0) continue;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      // The terminal closed: wait out the rest, as the caller asked for this long a wait
      // (the crash test's random instant).
      usleep(static_cast<useconds_t>(std::max<long long>(0, left)));
      return got;
    }
    got += static_cast<std::size_t>(n);
  }
}

std::size_t PtyChild::Unread() const {
  int queued = 0;
  return ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

void PtyChild::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes; the loop sends the rest.
    if (n <= 0) throw std::runtime_error("cannot write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Read from /proc while the program runs: wait4's ru_maxrss would also count the pages
// the child shared with this process between fork and exec.
long PtyChild::PeakResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of the label; strtol passes over the blanks and stops at the unit.
    // Without such a line the result is -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Keeps reading until the terminal closes, because a program with a full terminal would block and
// never exit. It then tries for the exit status 100 times, 10 ms apart, about a second in all. The
// result is -1 both for death by a signal and for a program that has not ended; in the latter case
// reaped_ stays false and the destructor kills it.
int PtyChild::Finish() {
  const Clock::time_point give_up = Clock::now() + kDeadline;
  char buffer[16384];
  while (Clock::now() < give_up) {
    pollfd fd{fd_, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0 && !(n < 0 && errno == EINTR)) break;
  }
  int status = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  return -1;
}

void PtyChild::Resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the terminal's foreground programs of a changed size with SIGWINCH.
  if (ioctl(fd_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("cannot resize the terminal");
}

pid_t PtyChild::FirstChild() const {
  const std::string children = ReadFileBytes("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  // The file lists process numbers separated by blanks, and strtol takes the first. Empty text
  // gives 0 and so -1.
  const long first = std::strtol(children.c_str(), nullptr, 10);
  return first > 0 ? static_cast<pid_t>(first) : -1;
}

// The signal can go to another process, `target`, but the wait is for the program itself. Unlike
// Finish, this returns the raw wait status, to be taken apart with WIFSIGNALED and its like, or -1
// at the deadline.
int PtyChild::KillAndWait(int signal, bool read_output, pid_t target) {
  kill(target > 0 ? target : pid_, signal);
  const Clock::time_point give_up = Clock::now() + kDeadline;
  char buffer[16384];
  while (Clock::now() < give_up) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return status;
    }
    // The program may still be drawing on its way out.
    pollfd fd{fd_, POLLIN, 0};
    // Without `read_output` the terminal is left unread, so a program blocked on a full one stays
    // blocked while the signal takes effect.
    if (!read_output) usleep(5000);
    else if (poll(&fd, 1, 5) > 0 && read(fd_, buffer, sizeof buffer) <= 0) usleep(1000);
  }
  return -1;
}

}  // namespace quaylot::testing
