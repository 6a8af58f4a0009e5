// SPDX-License-Identifier: MIT
// What a DOS caller can download: names in the 8.3 form.
#pragma once

#include <string>
#include <string_view>

namespace quaylot {

// Why a DOS caller cannot reach a file of this name (not an 8.3 name, a device name),
// or empty when it can. Letter case does not count: DOS upper-cases what a caller types.
std::string DosNameProblem(std::string_view name);

}  // namespace quaylot
