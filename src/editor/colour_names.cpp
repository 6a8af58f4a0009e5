// SPDX-License-Identifier: MIT
#include "editor/colour_names.h"

namespace quaylot {

std::string_view ColourName(int colour) { return ColourNames[static_cast<std::size_t>(colour & 0x0F)]; }

}  // namespace quaylot
