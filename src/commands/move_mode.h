// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// Ins: opens a blank line at the current line (in move mode: drops the held line).
void InsertLine(Program& program);
// Del: removes the current line (in move mode: lifts it out).
void DeleteLine(Program& program);
// M: lifts the current line and drops it where the cursor keys take it.
void MoveLine(Program& program);
// Puts the held line of move mode into the list at the cursor and ends move mode.
void DropHeldLine(Program& program);

}  // namespace quaylot
