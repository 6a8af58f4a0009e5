// SPDX-License-Identifier: MIT
#pragma once

#include "state/program.h"

namespace quaylot {

// The text edit mode indicator on rows 24 and 25: the digits of the function keys
// over the current graphics set, the colour pair of the next colour code and the
// "<TEXT EDIT MODE>" label. Expects the list window; leaves the list window selected,
// cyan on black, and the cursor where it was.
void ShowEditModeBar(Program& program);

}  // namespace quaylot
