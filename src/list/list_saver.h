#pragma once

#include "state/program.h"

namespace quaylot {

// Writes lines 1 to ListView.LineCount back to the list file of CurrentDir, in the
// saved widths, without removed-entry placeholders; clears ListChanged on success.
void SaveList(Program& program);

}  // namespace quaylot
