// The line editor in a real terminal: Alter on the sample board with graphics keys and
// colour keys, read back from the saved list file byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(LineEditorE2E, AlterWithGraphicsAndColourKeys) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    DemoBoard board;
    Tmux tmux(QUAYLOT_BINARY, board.Options(term));
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    tmux.SendKeys({"Down", "Down", "Down"});  // PKZ204G.EXE, a present entry
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "4"; })) << tmux.Dump();
    tmux.SendText("a");
    ASSERT_TRUE(tmux.WaitForText("<TEXT EDIT MODE>")) << tmux.Dump();
    // Red on blue: Shift-F5 and Alt-2; the indicator names them.
    tmux.SendKeys({"S-F5", "M-2"});
    ASSERT_TRUE(tmux.WaitForText("red on blue")) << tmux.Dump();
    // Graphics set 2 (Alt-F2), F1 and F5 give a double corner and a double line; Alt-O
    // puts the colour code in; then text, and Enter.
    tmux.SendKeys({"M-F2", "F1", "F5", "M-o"});
    tmux.SendText("New");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "5"; })) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();

    const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
    const std::string expected = std::string("PKZ204G.EXE  \xC9\xCD\x16\x01\x10\x94NewPKZIP 2.04g archiver, self-extracting") + "\r\n";
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace quaylot::testing
