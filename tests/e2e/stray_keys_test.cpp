// SPDX-License-Identifier: MIT
// Key sequences Quaylot does not know (another terminal's Shift-F11, a newer
// keyboard protocol) reach neither a field nor a menu: typed in Alter, they leave the
// description as it was.
#include <gtest/gtest.h>

#include <string>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(StrayKeysE2E, UnknownSequencesTypeNothingInAlter) {
  for (const char* term : {"xterm-256color", "rxvt-unicode-256color"}) {
    SCOPED_TRACE(term);
    DemoBoard board;
    Tmux tmux(QUAYLOT_BINARY, board.Options(term));
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    // Stray sequences on the menu do nothing either: the counter stays on line 1.
    tmux.SendBytes("\x1b[23$\x1b[1;9P");
    ASSERT_TRUE(AlterThePresentEntry(tmux));
    tmux.SendText("X");
    tmux.SendBytes("\x1b[23$");       // rxvt's Shift-F11
    tmux.SendBytes("\x1b[57399;5u");  // a key in a newer keyboard protocol
    tmux.SendBytes("\x1bO2Z");        // an SS3 form nobody sends for a key we use
    tmux.SendBytes("\x1b[99~");
    tmux.SendText("Y");
    const std::string saved = EndAlterAndSave(tmux, board);
    EXPECT_NE(saved.find("PKZ204G.EXE  XYPKZIP 2.04g archiver, self-extracting"), std::string::npos) << saved;
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace quaylot::testing
