// SPDX-License-Identifier: MIT
#include "support/process_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "support/temp_dir.h"

namespace quaylot::testing {

// Polls conditions against a steady clock and reads another process's state out of /proc. The
// condition is tested before the deadline, so one that already holds succeeds even with no time to
// wait. The process queries are single snapshots, which a caller can repeat through the polling
// function.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds wait) {
  const auto give_up = std::chrono::steady_clock::now() + wait;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::string ProcText(pid_t pid, const char* file) {
  return ReadFileBytes("/proc/" + std::to_string(pid) + "/" + file);
}

char StateOf(pid_t pid) {
  const std::string stat = ProcText(pid, "stat");
  // The program name stands in parentheses and may itself contain them, so the last one counts: in
  // "12 (a) b) S 1" the state is two characters after it.
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool BlockedIn(pid_t pid, const std::vector<long>& numbers) {
  const std::string call = ProcText(pid, "syscall");
  if (call.empty() || call.rfind("running", 0) == 0 || StateOf(pid) != 'S') return false;
  const long number = std::strtol(call.c_str(), nullptr, 10);
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

bool HoldsOpen(pid_t pid, dev_t device, ino_t inode) {
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // stat follows the /proc link to the open file itself, so a file that was renamed or deleted
    // still matches.
    struct stat st {};
    if (stat(fd.path().c_str(), &st) == 0 && st.st_ino == inode && st.st_dev == device) return true;
  }
  return false;
}

bool HoldsOpen(pid_t pid, const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && HoldsOpen(pid, st.st_dev, st.st_ino);
}

}  // namespace quaylot::testing
