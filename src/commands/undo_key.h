// SPDX-License-Identifier: MIT
// U on the file menu: the last act in this directory that can still be undone, shown
// on the prompt rows and undone after Y. The open list is saved first (as Esc would
// save it) and loaded again after, so that the undo works on the list as the disk
// holds it, like an undo from the command line.
#pragma once

#include <string>

#include "board/journal_record.h"
#include "state/program.h"

namespace quaylot {

void UndoLastAct(Program& program);

// The first line of the prompt rows for an act: when, who, where from.
std::string ActOrigin(const JournalAct& act);

}  // namespace quaylot
