// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// S on the file menu: moves the current file and its line into the SALE directory.
void SellEntry(Program& program);
// H on the file menu: moves them into a typed directory.
void HurlEntry(Program& program);
// "ABORTING! Invalid file name/path...." for a second on the prompt rows.
void ShowInvalidPath(Program& program);

}  // namespace quaylot
