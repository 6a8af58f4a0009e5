// SPDX-License-Identifier: MIT
#include "support/run_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/tmux.h"

// Runs other programs and waits for them to end. RunCommand spawns a program directly from an
// argument vector and reports only success or failure, while RunShellCommand goes through sh,
// sends both output streams to files and reads the text back from them.
extern char** environ;

namespace quaylot::testing {

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The bound is <= so that an empty last entry, which stands for the current directory, is tried
  // too: "/a:" has size 3, and at goes 0, 3, then 4.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return std::nullopt;
}

bool RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  // The test for empty args comes first, because argv[0] is then the null terminator.
  return !args.empty() && posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CommandOutcome RunShellCommand(const std::string& command, const std::string& stdout_file) {
  // Lives until the returned outcome is built, so the files are read before they are removed.
  TempDir outputs;
  const std::string out = stdout_file.empty() ? outputs.Path("out") : stdout_file;
  const int status = std::system((command + " >" + ShellQuote(out) + " 2>" + ShellQuote(outputs.Path("err")) +
                                  " </dev/null").c_str());
  return CommandOutcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                        stdout_file.empty() ? outputs.Read("out") : std::string(), outputs.Read("err")};
}

}  // namespace quaylot::testing
