// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "state/program.h"

namespace quaylot {

// Sorts each run of adjacent file entries by its first byte; free text stays put.
void SortEntries(Program& program);
// Sorts lines a to b - 1 (a < b), stable, by the first byte.
void SortRun(Program& program, std::int16_t a, std::int16_t b);

}  // namespace quaylot
