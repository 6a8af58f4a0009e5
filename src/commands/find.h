// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// F on the file menu: finds the search text below the current line.
void FindInList(Program& program);
// F on the directory menu: finds it in the list files, directory after directory.
void FindInDirectories(Program& program);

}  // namespace quaylot
