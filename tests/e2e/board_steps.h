// SPDX-License-Identifier: MIT
// Steps that several end-to-end tests take on the sample board, as assertions that say
// where they stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {

// The process id of quaylot in the pane: the pane shell's child, or the pane's own
// process when the shell gave way to it; 0 when there is none.
inline int QuaylotPid(const Tmux& tmux) {
  const int pane = tmux.PanePid();
  if (ReadFileBytes("/proc/" + std::to_string(pane) + "/comm") == "quaylot\n") return pane;
  const std::string command = "pgrep -P " + std::to_string(pane) + " -x quaylot";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return 0;
  int pid = 0;
  if (std::fscanf(out, "%d", &pid) != 1) pid = 0;
  pclose(out);
  return pid;
}

// quaylot, then the terminal's modes written to stty.txt on the board, keeping its exit code.
inline std::string QuaylotThenTerminalModes(const DemoBoard& board) {
  return std::string(QUAYLOT_BINARY) + "; status=$?; stty -a > " + ShellQuote(board.Path("stty.txt")) +
         "; (exit $status)";
}

// From the directory menu: C:\BBS\UTILS open, its first line removed and not yet saved.
inline ::testing::AssertionResult OpenUtilsAndRemoveTheFirstLine(Tmux& tmux) {
  if (!tmux.WaitForText("ACTIVE Directories")) return ::testing::AssertionFailure() << "no directory menu\n" << tmux.Dump();
  tmux.SendKeys({"Enter"});
  if (!tmux.WaitForText("ListFile Name:")) return ::testing::AssertionFailure() << "no file menu\n" << tmux.Dump();
  tmux.SendKeys({"DC"});
  if (!tmux.WaitFor([](const Tmux::Rows& rows) { return rows[8].rfind("PKZ204G.EXE", 0) == 0; }))
    return ::testing::AssertionFailure() << "the line stayed\n" << tmux.Dump();
  return ::testing::AssertionSuccess();
}

// After OpenUtilsAndRemoveTheFirstLine and an end: the list was saved without the
// line, and the terminal is back in its normal modes.
inline void ExpectSavedAndTerminalRestored(const DemoBoard& board) {
  const std::string saved = ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
  EXPECT_EQ(saved.find("\xDA"), std::string::npos) << "the removed line is gone from the file";
  EXPECT_NE(saved.find("PKZ204G.EXE"), std::string::npos);
  const std::string stty = ReadFileBytes(board.Path("stty.txt"));
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
}

// From the file menu of C:\BBS\UTILS: Alter on PKZ204G.EXE, a present entry (line 4).
inline ::testing::AssertionResult AlterThePresentEntry(Tmux& tmux) {
  tmux.SendKeys({"Down", "Down", "Down"});
  if (!tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "4"; }))
    return ::testing::AssertionFailure() << "not on line 4\n" << tmux.Dump();
  tmux.SendText("a");
  if (!tmux.WaitForText("<TEXT EDIT MODE>")) return ::testing::AssertionFailure() << "no Alter\n" << tmux.Dump();
  return ::testing::AssertionSuccess();
}

// After AlterThePresentEntry and the edit: Enter ends it and Esc leaves the directory,
// which saves the list; its text is returned.
inline std::string EndAlterAndSave(Tmux& tmux, const DemoBoard& board) {
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "5"; })) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  return ReadFileBytes(board.Path("c/bbs/utils/FILES.BBS"));
}

}  // namespace quaylot::testing
