// SPDX-License-Identifier: MIT
#include "support/run_command.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quaylot::testing {

bool RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return !args.empty() && posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quaylot::testing
