// SPDX-License-Identifier: MIT
#include "support/own_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/whole_fd.h"

namespace quaylot::testing {
namespace {

// Runs a function in a forked child whose mounts are its own, and brings its text back through a
// pipe. The child enters a private mount namespace, mounts over the directory, calls the function
// and writes the result; the parent reads to the end and then collects the exit status. This
// status, 77, separates a machine that cannot mount from a child that failed.
constexpr int kCannotMount = 77;

enum class Kind { kReadOnlyBind, kTmpfs };

bool MountHere(Kind kind, const std::string& dir) {
  if (kind == Kind::kTmpfs) return mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
  // Two steps are needed, because Linux ignores the read-only flag on the first bind and applies
  // it only on a remount.
  return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

std::optional<std::string> InOwnMount(Kind kind, const std::string& dir, const std::function<std::string()>& body,
                                      std::string& why) {
  if (geteuid() != 0) {
    why = "a mount of our own needs root";
    return std::nullopt;
  }
  int out[2];
  if (pipe(out) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // Private, so that the mounts made here never reach the machine's own table.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountHere(kind, dir)) {
      WriteAll(out[1], std::strerror(errno));
      // _exit leaves out the exit handlers and stdio buffers the child inherited from the test
      // process, which would otherwise run or be written twice.
      _exit(kCannotMount);
    }
    const bool sent = WriteAll(out[1], body());
    _exit(sent ? 0 : 1);
  }
  // While the parent held this end open, its own read would never see the end of the text.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // The pipe is emptied before waiting: a child with more text than the pipe holds would block in
  // its write and never exit.
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) {
    why = "no mount of our own here: " + text;
    return std::nullopt;
  }
  // A child that died is no reason to skip: what it gives back makes the test fail.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child ended with status " + std::to_string(status) + ")";
  return text;
}

}  // namespace

std::optional<std::string> InReadOnlyMount(const std::string& dir, const std::function<std::string()>& body,
                                           std::string& why) {
  return InOwnMount(Kind::kReadOnlyBind, dir, body, why);
}

std::optional<std::string> InTmpfsMount(const std::string& dir, const std::function<std::string()>& body,
                                        std::string& why) {
  return InOwnMount(Kind::kTmpfs, dir, body, why);
}

}  // namespace quaylot::testing
