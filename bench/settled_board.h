// SPDX-License-Identifier: MIT
// A real board's directories have stood still for long when they are opened, and the
// file services trust the names they keep of a directory only once it has (see
// platform/files_cache.h): a benchmark waits that long after making its board, so that
// it measures what an operator meets.
#pragma once

#include <chrono>
#include <thread>

#include "platform/files_cache.h"

namespace quaylot::bench {

inline void WaitTillSettled() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(quaylot::files_detail::kNameCacheSettle) +
                              std::chrono::milliseconds(300));
}

}  // namespace quaylot::bench
