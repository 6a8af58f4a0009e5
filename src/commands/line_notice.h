// A notice of the line commands on the prompt rows, held for a second.
#pragma once

#include <string_view>

#include "state/program.h"

namespace quaylot {

// Light red at column 1 of row 25, a wait of 1000 milliseconds, the prompt rows
// cleared again; returns with the list window selected and the cursor on the current
// line's row.
void FlashLineCommandNotice(Program& program, std::string_view text);

}  // namespace quaylot
