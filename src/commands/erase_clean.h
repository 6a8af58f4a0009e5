// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// E on the file menu: deletes the current entry's file and leaves the placeholder.
void EraseEntry(Program& program);
// C on the directory menu: deletes every present file the SALE list names.
void CleanSaleDir(Program& program);

}  // namespace quaylot
