// Monotonic time and sleeping, injectable where timing decides behaviour.
#pragma once

#include <cstdint>

namespace quaylot {

std::int64_t MonotonicMs();
void SleepMs(int milliseconds);

}  // namespace quaylot
