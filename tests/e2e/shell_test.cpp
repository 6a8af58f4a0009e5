// SPDX-License-Identifier: MIT
// The real quaylot in a real terminal (tmux, 80x25) on the sample board: D saves the
// list, hands the terminal to the command interpreter and reads the list again when it
// ends, so a file deleted at the prompt shows as MISSING.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

class ShellE2E : public ::testing::Test {
 protected:
  std::string Utils(const std::string& name) const { return board.Path("c/bbs/utils/" + name); }
  static std::string Counter(const Tmux::Rows& rows) { return LineCounter(rows); }

  DemoBoard board;
};

TEST_F(ShellE2E, FileDeletedAtThePromptShowsMissing) {
  // The interpreter: notes what the list file held when it started, deletes a listed
  // file and ends, as EXIT would.
  const std::string script = board.Path("shell.sh");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "cp " << ShellQuote(Utils("FILES.BBS")) << " " << ShellQuote(board.Path("seen.bbs")) << "\n"
        << "rm " << ShellQuote(Utils("LIST90H.ZIP")) << "\n";
  }
  chmod(script.c_str(), 0755);

  Tmux::Options options = board.Options();
  options.env.emplace_back("SHELL", script);
  Tmux tmux(QUAYLOT_BINARY, options);
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();

  // An unsaved change first: a blank line opened at line 2, then the cursor on line 4.
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return Counter(rows) == "2"; })) << tmux.Dump();
  tmux.SendKeys({"IC"});
  tmux.SendKeys({"Down", "Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return Counter(rows) == "4"; })) << tmux.Dump();

  tmux.SendKeys({"d"});
  ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) {
    return Counter(rows) == "1" && !std::filesystem::exists(Utils("LIST90H.ZIP")) &&
           rows[1].rfind("ListFile Name:", 0) == 0;
  })) << tmux.Dump();

  // The list was saved before the interpreter started: it saw the blank line 2.
  std::ifstream seen(board.Path("seen.bbs"), std::ios::binary);
  std::stringstream seen_text;
  seen_text << seen.rdbuf();
  const std::string blank_line = "\r\n" + std::string(79, ' ') + "\r\n";
  EXPECT_NE(seen_text.str().find(blank_line), std::string::npos);

  // Line 1 is current, highlighted on the window's first row.
  auto cells = tmux.CaptureWithColours();
  EXPECT_EQ(cells[6][1].bg, 7);
  EXPECT_EQ(cells[7][1].bg, 0);

  // The deleted file kept its place (line 8 now, after the blank line) and is MISSING.
  for (int i = 0; i < 7; ++i) tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return Counter(rows) == "8"; })) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForText("MISSING")) << tmux.Dump();
  const Tmux::Rows rows = tmux.CaptureCp437();
  EXPECT_EQ(rows[13].substr(0, 11), "LIST90H.ZIP");
  EXPECT_EQ(rows[3].substr(67, 7), "MISSING");
  EXPECT_EQ(rows[7], std::string(80, ' '));  // the blank line 2 came back from the file

  // Leaving writes nothing new: the list was saved and read again unchanged.
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(ShellE2E, TheOperatorSeesHowToComeBackWhileTheInterpreterRuns) {
  const std::string script = board.Path("wait.sh");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "while [ ! -f " << ShellQuote(board.Path("done")) << " ]; do sleep 0.05; done\n";
  }
  chmod(script.c_str(), 0755);
  Tmux::Options options = board.Options();
  options.env.emplace_back("COMSPEC", script);
  options.unset_env = {"QUAYLOT"};
  Tmux tmux(QUAYLOT_BINARY, options);
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"d"});
  EXPECT_TRUE(tmux.WaitForText("Shelling to DOS-- type EXIT to return to Quaylot....")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("bytes to EMS")) << tmux.Dump();
  std::ofstream(board.Path("done")) << "";
  EXPECT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"Escape", "Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
