// SPDX-License-Identifier: MIT
#include "race/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

// Starts a shell with a pipe on its input and one on its output, then exchanges lines with it
// until it is reaped. The constructor either leaves both parent ends open in in_ and out_ or
// closes everything and throws. ReadLine keeps what it read past a line end in buffered_ for the
// next call. Finish closes the input, reaps the shell and records that in reaped_, which the
// destructor checks so that it kills and waits only when nobody did before.
extern char** environ;

namespace quaylot::race {

ChildProcess::ChildProcess(const std::string& command) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of the write end would keep
  // the reader from seeing the end of input. The copies dup2 makes in the child do not carry the
  // flag.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group numbered like the child's pid, which lets kill(-pid_) reach it.
  // Blocked and ignored signals would otherwise be inherited across exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  std::vector<std::string> words = {"/bin/sh", "-c", command};
  // The pointers lead into `words`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // If the parent kept out[1] open, reading out_ would never reach its end.
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    throw std::runtime_error(std::string("cannot run sh: ") + std::strerror(spawned));
  }
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    KillGroup();
    Finish(Clock::now());
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void ChildProcess::KillGroup() {
  // A negative pid addresses the group; an unset pid_ of -1 would turn into process 1.
  if (pid_ > 0 && !reaped_) kill(-pid_, SIGKILL);
}

bool ChildProcess::Send(std::string_view text) {
  while (!text.empty() && in_ >= 0) {
    const ssize_t n = write(in_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return in_ >= 0;
}

std::optional<std::string> ChildProcess::ReadLine(Clock::time_point deadline) {
  for (;;) {
    // The buffer comes first, so a line already received is returned even after the deadline: of
    // "a\nb\n" this call gives "a", the next "b".
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0 || out_ < 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    // The cast rounds down; one more millisecond keeps the loop from spinning when less than one
    // is left.
    const int polled = poll(&ready, 1, static_cast<int>(left) + 1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return std::nullopt;
    }
    buffered_.append(buffer, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Finish(Clock::time_point deadline) {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  while (!reaped_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // An exit with 3 gives 3; death by a signal gives -1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (done < 0 && errno != EINTR) {
      reaped_ = true;
      break;
    }
    if (Clock::now() >= deadline) {
      KillGroup();
      // SIGKILL cannot be caught, so this wait may block; it is repeated only when a signal
      // interrupts it.
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      status_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // What the shell left running in its group (a writer it started) goes with it.
  kill(-pid_, SIGKILL);
  return status_;
}

}  // namespace quaylot::race
