#pragma once

#include "state/program.h"

namespace quaylot {

// The text edit mode indicator on rows 24 and 25: graphics set and colour pair.
void ShowEditModeBar(Program& program);

}  // namespace quaylot
