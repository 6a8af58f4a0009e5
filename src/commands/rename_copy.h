// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// R on the file menu: renames the current file in place over its name field.
void RenameEntry(Program& program);
// C on the file menu: copies the current file into a typed directory.
void CopyEntry(Program& program);
// "ABORTING! Cannot rename file to the same name...." for a second.
void ShowSameName(Program& program);

}  // namespace quaylot
