// A hang-up or a termination while a list has unsaved changes saves it, as leaving the
// directory would, and gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

// The process id of the pane shell's child: the program.
int ChildOf(int parent) {
  const std::string command = "pgrep -P " + std::to_string(parent) + " -x quaylot";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return 0;
  int pid = 0;
  if (std::fscanf(out, "%d", &pid) != 1) pid = 0;
  pclose(out);
  return pid;
}

TEST(SignalsE2E, HangUpAndTerminateSaveTheChangedList) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    DemoBoard board;
    const Tmux::Options options = board.Options();
    // After the program, the pane's terminal settings are written down.
    const std::string command = std::string(QUAYLOT_BINARY) + "; status=$?; stty -a > " +
                                ShellQuote(board.Path("stty.txt")) + "; (exit $status)";
    Tmux tmux(command, options);
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    tmux.SendKeys({"DC"});  // an unsaved change: line 1 removed
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[8].rfind("PKZ204G.EXE", 0) == 0; }))
        << tmux.Dump();
    // Ctrl-C is an ordinary key: the program stays.
    tmux.SendKeys({"C-c"});
    const int pid = ChildOf(tmux.PanePid());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    const auto status = tmux.WaitForExit();
    ASSERT_TRUE(status.has_value()) << tmux.Dump();
    EXPECT_EQ(*status, 128 + signal_number);

    const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
    EXPECT_EQ(saved.find("\xDA"), std::string::npos) << "the removed line is gone from the file";
    EXPECT_NE(saved.find("PKZ204G.EXE"), std::string::npos);
    const std::string stty = ReadFileBytes(board.Path("stty.txt"));
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  }
}

}  // namespace
}  // namespace quaylot::testing
