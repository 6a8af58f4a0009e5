// SPDX-License-Identifier: MIT
// A terminal made too small while a list is open: the notice says how to leave, and Q
// or Esc there leaves as a hang-up does, with the changed list saved.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(SmallTerminalE2E, QOrEscOnTheNoticeSavesAndLeaves) {
  for (const char* key : {"q", "Escape"}) {
    SCOPED_TRACE(key);
    DemoBoard board;
    Tmux tmux(QuaylotThenTerminalModes(board), board.Options());
    ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));  // an unsaved change

    tmux.Resize(70, 20);
    ASSERT_TRUE(tmux.WaitForText("This one has 70x20.")) << tmux.Dump();
    EXPECT_TRUE(tmux.WaitForText("press Q or Esc to save and leave")) << tmux.Dump();
    // Any other key is still dropped; so are an Alt-key and an escape sequence, whose
    // first byte is an Esc.
    tmux.SendKeys({"x", "Enter", "M-q"});
    tmux.SendBytes("\x1b[2;3R");
    EXPECT_FALSE(tmux.WaitForExit(std::chrono::milliseconds(300)).has_value()) << tmux.Dump();
    tmux.SendKeys({key});
    const auto status = tmux.WaitForExit();
    ASSERT_TRUE(status.has_value()) << tmux.Dump();
    EXPECT_EQ(*status, 0);

    ExpectSavedAndTerminalRestored(board);
  }
}

}  // namespace
}  // namespace quaylot::testing
