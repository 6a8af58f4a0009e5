// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// E on the file menu: deletes the current entry's file and leaves the placeholder.
void EraseEntry(Program& program);
// C on the directory menu: deletes every present file the SALE list names. Whether the
// operator confirmed: the line store has then been released, and the caller reads
// QLT.DAT again for the directory menu's lines. The prompt rows are left to the caller.
bool CleanSaleDir(Program& program);

}  // namespace quaylot
