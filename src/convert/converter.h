// SPDX-License-Identifier: MIT
// irx2qlt: turns an IRX list file into the plain list file that Quaylot reads.
#pragma once

#include <cstdio>

namespace quaylot {

inline constexpr int kConverterSucceeded = 0;
inline constexpr int kConverterFailed = 1;
inline constexpr int kConverterUsage = 2;

void ShowConverterBanner(std::FILE* out);
void ShowConverterUsage(std::FILE* out);

// The whole program, `argv[1]` the input and `argv[2]` the output (after "--" when they
// begin with a dash), or `--help` or `--version`; messages go to `out`. Returns the exit
// code.
int RunConverter(int argc, const char* const argv[], std::FILE* out);

}  // namespace quaylot
