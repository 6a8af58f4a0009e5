// SPDX-License-Identifier: MIT
// A memory console that remembers what the prompt rows' second row showed each time the
// program waited: the notices, which stay on the screen only for their second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"
#include "console/memory_console.h"

namespace quaylot::testing {

class NoticeConsole : public MemoryConsole {
 public:
  void Delay(int milliseconds) override {
    notices.push_back(TrimTrailingBlanks(Text(25, 1, 78)));
    notice_attr = AttrAt(1, 25);
    MemoryConsole::Delay(milliseconds);
  }
  std::vector<std::string> notices;
  std::uint8_t notice_attr = 0;
};

}  // namespace quaylot::testing
