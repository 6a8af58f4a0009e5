// SPDX-License-Identifier: MIT
// When long work may show the screen model on the terminal (Console::Present). Pure
// logic with time passed in, so that the pace is tested without waiting.
#pragma once

#include <cstdint>

namespace quaylot {

class PresentPace {
 public:
  // About 30 paints a second: a status is seen, and a fast walk is not slowed down.
  static constexpr std::int64_t kIntervalMs = 33;

  // A key went to the program: the work it starts begins now.
  void KeyHandedOut(std::int64_t now_ms) {
    work_from_ms_ = now_ms;
    shown_since_key_ = false;
  }

  // Whether to paint now, counted as painted when true. The first call after a key is
  // due at once, later ones kIntervalMs apart. While keys typed ahead wait
  // (`keys_waiting()`, asked only then), short work paints nothing: a burst of keys is
  // painted once, when it has been handled.
  template <typename KeysWaiting>
  bool Due(std::int64_t now_ms, KeysWaiting keys_waiting) {
    if (shown_since_key_ && now_ms - shown_ms_ < kIntervalMs) return false;
    if (now_ms - work_from_ms_ < kIntervalMs && keys_waiting()) return false;
    shown_since_key_ = true;
    shown_ms_ = now_ms;
    return true;
  }

 private:
  std::int64_t work_from_ms_ = 0;
  std::int64_t shown_ms_ = 0;
  bool shown_since_key_ = false;
};

}  // namespace quaylot
