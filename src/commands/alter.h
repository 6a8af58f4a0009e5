// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// A on the file menu: edits the current line's description, or a free-text line whole.
void Alter(Program& program);

}  // namespace quaylot
