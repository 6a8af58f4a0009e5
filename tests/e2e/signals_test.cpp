// A hang-up or a termination while a list has unsaved changes saves it, as leaving the
// directory would, and gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(SignalsE2E, HangUpAndTerminateSaveTheChangedList) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    DemoBoard board;
    // After the program, the pane's terminal settings are written down.
    Tmux tmux(QuaylotThenTerminalModes(board), board.Options());
    ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));  // an unsaved change
    // Ctrl-C is an ordinary key: the program stays.
    tmux.SendKeys({"C-c"});
    const int pid = QuaylotPid(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    const auto status = tmux.WaitForExit();
    ASSERT_TRUE(status.has_value()) << tmux.Dump();
    EXPECT_EQ(*status, 128 + signal_number);

    ExpectSavedAndTerminalRestored(board);
  }
}

}  // namespace
}  // namespace quaylot::testing
