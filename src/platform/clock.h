// SPDX-License-Identifier: MIT
// Monotonic time, wall-clock time and sleeping, injectable where timing decides
// behaviour.
#pragma once

#include <cstdint>

namespace quaylot {

std::int64_t MonotonicMs();
// Nanoseconds since the epoch, the scale of file time stamps.
std::int64_t WallClockNs();
void SleepMs(int milliseconds);

}  // namespace quaylot
