// SPDX-License-Identifier: MIT
// Running another program from a test or a benchmark (cp, mv, sync) and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace quaylot::testing {

// Runs `args[0]` (looked up in PATH) with the arguments; true when it ended with 0.
bool RunCommand(std::vector<std::string> args);

}  // namespace quaylot::testing
