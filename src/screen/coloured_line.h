// SPDX-License-Identifier: MIT
// Colour codes embedded in list lines (lead-in byte 22) and the renderer that shows them.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/colour_code.h"
#include "state/program.h"

namespace quaylot {

// Writes one line on the cursor's row of the current window from column 1, applying
// its colour codes; leaves the attribute as the line last set it.
void DrawColouredLine(Program& program, std::string_view line);

}  // namespace quaylot
