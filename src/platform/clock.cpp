// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace quaylot {

// Wraps the standard clocks and thread sleep; deadlines belong on the steady clock, which setting
// the system time does not move.
std::int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t WallClockNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepMs(int milliseconds) {
  // Zero or a negative wait returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace quaylot
