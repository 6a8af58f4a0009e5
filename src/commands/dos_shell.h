// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// D on the file menu: saves a changed list, runs the command interpreter, reloads.
void ShellToDos(Program& program);

}  // namespace quaylot
