// A hang-up or a termination while a list has unsaved changes saves it, as leaving the
// directory would, and gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/pty_child.h"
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

// A terminal that has stopped reading (a frozen window, a stalled link) blocks the
// program's output; told to end, it still saves the changed list and ends.
TEST(SignalsE2E, HangUpWhileTheTerminalTakesNoOutputStillSavesAndEnds) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    DemoBoard board;
    PtyChild child({QUAYLOT_BINARY}, board.Path(),
                   {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + board.Path("c"),
                    "XDG_CONFIG_HOME=" + board.Path("config")});
    ASSERT_TRUE(child.ReadBurst("ACTIVE Directories").complete);
    child.Send("\r");
    ASSERT_TRUE(child.ReadBurst("PKZ204G.EXE").complete);
    child.Send("\x1b[3~");  // Del: the first line goes, unsaved
    ASSERT_TRUE(child.ReadBurst("").complete);
    // Each resize paints the whole screen, and nobody reads it: the terminal fills up.
    for (int i = 0; i < 80; ++i) {
      child.Resize(80 + i % 2, 25);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int status = child.KillAndWait(signal_number, false);
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
    EXPECT_EQ(saved.find("\xDA"), std::string::npos) << "the removed line is gone from the file";
  }
}

}  // namespace
}  // namespace quaylot::testing
