// SPDX-License-Identifier: MIT
// A hang-up or a termination while a list has unsaved changes saves it, as leaving the
// directory would, and gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/process_state.h"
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
    // Each resize paints the whole screen, and nobody reads it: the terminal fills up
    // until the program waits in a write to it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; !BlockedIn(child.Pid(), {SYS_write}); ++i) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the program never waited on the terminal";
      child.Resize(80 + i % 2, 25);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // one repaint a resize
    }
    const int status = child.KillAndWait(signal_number, false);
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
    EXPECT_EQ(saved.find("\xDA"), std::string::npos) << "the removed line is gone from the file";
  }
}

// In a shell with job control, a stop (kill -TSTP, or kill -STOP that cannot be caught)
// hands the terminal to the shell; fg brings back the whole screen and the raw keys.
TEST(SignalsE2E, AStopAndFgInAJobControlShellGiveTheScreenAndKeysBack) {
  for (int signal_number : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(signal_number);
    DemoBoard board;
    Tmux tmux("PS1='$ ' exec bash --norc --noprofile -i", board.Options());
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Dump();
    tmux.SendText(QUAYLOT_BINARY);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    const int pid = QuaylotPid(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Dump();
    tmux.SendText("fg");
    tmux.SendKeys({"Enter"});
    EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) {
      return rows[4].starts_with("ACTIVE Directories") && rows[6].starts_with("C:\\BBS\\UTILS") &&
             rows[7].starts_with("C:\\BBS\\GAMES") && rows[0].find("Stopped") == std::string::npos;
    })) << "the whole screen is back\n" << tmux.Dump();
    // Raw keys again: Enter opens the directory at once; Ctrl-C is only a key.
    tmux.SendKeys({"C-c", "Enter"});
    EXPECT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForText("Thank You")) << tmux.Dump();
  }
}

}  // namespace
}  // namespace quaylot::testing
