// SPDX-License-Identifier: MIT
// Running another program from a test or a benchmark (cp, mv, sync, the real quaylot)
// and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quaylot::testing {

// A program's path by PATH, as a shell finds it; nullopt when it is not installed.
std::optional<std::string> FindOnPath(const std::string& name);

// Runs `args[0]` (looked up in PATH) with the arguments; true when it ended with 0.
bool RunCommand(std::vector<std::string> args);

// What a command run through sh left: its exit code (-1 when it did not exit) and
// what it wrote on standard output and standard error.
struct CommandOutcome {
  int code = -1;
  std::string out, err;
};
// Runs `command` through sh with standard input from /dev/null and its output caught;
// given `stdout_file`, standard output goes there instead (and `out` stays empty).
CommandOutcome RunShellCommand(const std::string& command, const std::string& stdout_file = "");

}  // namespace quaylot::testing
