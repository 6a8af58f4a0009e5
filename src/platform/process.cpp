// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace quaylot {

// Answers questions about the running process from its environment, /proc and the kernel, and runs
// another program in the foreground. The functions keep no state of their own, but signal
// dispositions belong to the whole process. RunProgram puts back the ones it changes before it
// returns, while IgnoreFileSizeSignal leaves its change in place.
std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

std::optional<std::string> ExecutablePath() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink neither ends the text with a null nor reports a cut, so a result that fills the
  // buffer may be incomplete: 4095 bytes are accepted, 4096 are not.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
  return std::string(path, static_cast<std::size_t>(length));
}

bool InteractiveTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

int RunProgram(const std::string& program) {
  if (program.empty()) return -1;
  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  // While the child has the terminal, Ctrl-C and Ctrl-\ are its business, as with
  // system().
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // exec resets handlers but keeps ignored signals ignored; without this loop the program would
    // inherit the SIG_IGN set above for SIGINT and SIGQUIT.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      sigaction(signal_number, &standard, nullptr);  // fails harmlessly for KILL, STOP
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execvp(program.c_str(), argv);
    const int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  // Closed before the read below, which would otherwise never see the end of the pipe, as this
  // process would still hold a writing end.
  close(report[1]);

  int result = -1;
  if (pid > 0) {
    int error = 0;
    ssize_t got;
    do {
      got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Nothing read means the exec went through, so a program that itself exits with 127 is told
    // from one that never started. Death by signal 9 gives 137.
    if (got == 0 && waited == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

std::int64_t HeapInUse() { return static_cast<std::int64_t>(mallinfo2().uordblks); }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace quaylot
