#pragma once

#include "list/list_result.h"
#include "state/program.h"

namespace quaylot {

// Writes lines 1 to ListView.LineCount back to the list file of CurrentDir, in the
// saved widths, without removed-entry placeholders; clears ListChanged on success. A
// failed save leaves the old file whole and says why; the caller tells the operator.
ListResult SaveList(Program& program);

}  // namespace quaylot
