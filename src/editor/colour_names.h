// SPDX-License-Identifier: MIT
// The names under which the sixteen text colours are shown to the operator.
#pragma once

#include <array>
#include <string_view>

namespace quaylot {

// Indexed by colour number: 0 to 7 serve as backgrounds too.
inline constexpr std::array<std::string_view, 16> ColourNames = {
    "black",   "blue",     "green",    "cyan",    "red",        "magenta", "brown",  "gray",
    "dk gray", "lt blue",  "lt green", "lt cyan", "lt red",     "lt magenta", "yellow", "white"};

// The name of a colour number; numbers above 15 are taken to their low four bits,
// as the text screen takes them.
std::string_view ColourName(int colour);

}  // namespace quaylot
