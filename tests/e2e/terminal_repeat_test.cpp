// SPDX-License-Identifier: MIT
// The real quaylot on a terminal whose description lists REP (xterm-256color) but which
// may not act on it, as some emulators do not: the screen must come out right either
// way, and a terminal that does repeat still gets REP once it has shown that it can.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/demo_board.h"
#include "support/pty_child.h"
#include "support/terminal_model.h"

namespace quaylot::testing {
namespace {

std::string Dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

TEST(TerminalRepeatE2E, TheScreenIsRightWhetherTheTerminalRepeatsOrNot) {
  for (const bool repeats : {false, true}) {
    SCOPED_TRACE(repeats ? "a terminal that repeats" : "a terminal that ignores REP");
    DemoBoard board;
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + board.Path("c"),
                                    "XDG_CONFIG_HOME=" + board.Path("config"), "HOME=" + board.Path()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    PtyChild child({QUAYLOT_BINARY}, board.Path(), env);
    TerminalModel terminal(repeats);
    child.AnswerWith([&terminal](std::string_view bytes) { return terminal.Feed(bytes); });

    ASSERT_TRUE(child.ReadBurst("File Area Manager").complete) << terminal.Screen();
    EXPECT_EQ(terminal.Row(1).substr(0, 40), Dashes(40)) << terminal.Screen();
    EXPECT_EQ(terminal.Row(2).substr(0, 20), "List File: FILES.BBS") << terminal.Screen();
    EXPECT_EQ(terminal.Row(7).substr(0, 12), "C:\\BBS\\UTILS") << terminal.Screen();
    EXPECT_EQ(terminal.Row(18), std::string(42, ' ') + "\xC0" + std::string(35, '\xC4') + "\xD9 ") << terminal.Screen();
    EXPECT_EQ(terminal.Row(22), Dashes(79) + " ") << terminal.Screen();

    // Enter on the first directory: the file screen, painted once the probe has answered.
    child.Send("\r");
    ASSERT_TRUE(child.ReadBurst("=Last Menu").complete) << terminal.Screen();
    EXPECT_EQ(terminal.Row(2).substr(0, 14), "ListFile Name:") << terminal.Screen();
    EXPECT_EQ(terminal.Row(2).substr(56, 10), "Dir. Size:") << terminal.Screen();
    EXPECT_EQ(terminal.Row(3).substr(56, 10), "File Date:") << terminal.Screen();
    EXPECT_EQ(terminal.Row(4).substr(56, 10), "File Size:") << terminal.Screen();
    EXPECT_EQ(terminal.Row(5).substr(56, 10), "File Name:") << terminal.Screen();
    EXPECT_EQ(terminal.Row(6).substr(0, 22), "Quaylot Version 1.06a ") << terminal.Screen();
    EXPECT_EQ(terminal.Row(22).substr(0, 73), Dashes(72) + "[") << terminal.Screen();
    EXPECT_EQ(terminal.Row(23).substr(66, 13), "ESC=Last Menu") << terminal.Screen();
    if (repeats) {
      EXPECT_GT(terminal.repeats_seen(), 0) << "a terminal that has shown it repeats gets REP";
    }

    child.Send("\x1b");
    ASSERT_TRUE(child.ReadBurst("ACTIVE Directories").complete) << terminal.Screen();
    child.Send("\x1b");
    EXPECT_EQ(child.Finish(), 0);
  }
}

}  // namespace
}  // namespace quaylot::testing
