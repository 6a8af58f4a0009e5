// SPDX-License-Identifier: MIT
// The numbered lines the program works on: up to 512 lines of up to 127 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/program.h"

namespace quaylot {

void AllocateLineStore(Program& program);
void ReleaseLineStore(Program& program);
// Line numbers outside 1 to 512, or a released store, store nothing.
void StoreLine(Program& program, std::string_view text, std::int16_t n);
// Empty text for line numbers outside 1 to 512 or a released store.
std::string FetchLine(const Program& program, std::int16_t n);

}  // namespace quaylot
