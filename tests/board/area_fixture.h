// SPDX-License-Identifier: MIT
// A board in a temporary directory with two areas, "up" (where uploads arrive) and
// "other", named in the program's AreaDirs as QLT.DAT would name them.
#pragma once

#include <gtest/gtest.h>

#include "list/line_store.h"
#include "console/memory_console.h"
#include "support/board.h"

namespace quaylot::testing {

class AreaTest : public ::testing::Test {
 protected:
  AreaTest() : program_(console_) {
    board_.dir().MakeDir("up");
    board_.dir().MakeDir("other");
    program_.Settings.ListFileName = "FILES.BBS";
    program_.AreaDirs = {board_.DirText("up"), board_.DirText("other")};
    AllocateLineStore(program_);
  }

  TestBoard board_;
  MemoryConsole console_;
  Program program_;
};

}  // namespace quaylot::testing
