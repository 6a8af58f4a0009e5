// A terminal made too small while a list is open: the notice says how to leave, and Q
// or Esc there leaves as a hang-up does, with the changed list saved.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(SmallTerminalE2E, QOrEscOnTheNoticeSavesAndLeaves) {
  for (const char* key : {"q", "Escape"}) {
    SCOPED_TRACE(key);
    DemoBoard board;
    const std::string command = std::string(QUAYLOT_BINARY) + "; status=$?; stty -a > " +
                                ShellQuote(board.Path("stty.txt")) + "; (exit $status)";
    Tmux tmux(command, board.Options());
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    tmux.SendKeys({"DC"});  // an unsaved change: line 1 removed
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[8].rfind("PKZ204G.EXE", 0) == 0; }))
        << tmux.Dump();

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

    const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
    EXPECT_EQ(saved.find("\xDA"), std::string::npos) << "the removed line is gone from the file";
    EXPECT_NE(saved.find("PKZ204G.EXE"), std::string::npos);
    const std::string stty = ReadFileBytes(board.Path("stty.txt"));
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
  }
}

}  // namespace
}  // namespace quaylot::testing
