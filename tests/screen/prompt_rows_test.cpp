// SPDX-License-Identifier: MIT
#include "screen/prompt_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "support/notice_console.h"

namespace quaylot {
namespace {

using testing::NoticeConsole;

// The failure notice of a list load or save: light red on row 25 for a second, then the
// prompt rows cleared with the prompt window still selected; a long cause is cut before
// the window's last cell, so the rows never scroll, and the cut is marked.
TEST(PromptRowsTest, AFailedListLoadOrSaveIsShownForASecond) {
  NoticeConsole console;
  Program program(console);
  program.screen().Window(1, 24, 78, 25);
  program.screen().GotoXY(1, 1);
  program.screen().Write("Reading FILES.BBS....");

  ShowListFailure(program, ListResult{});
  EXPECT_EQ(console.ElapsedMs(), 0) << "nothing to tell";

  ShowListFailure(program, ListFailure(ListResult::Failure::kNotSaved, 39));
  ASSERT_EQ(console.notices.size(), 1u);
  EXPECT_EQ(console.notices[0], "ABORTING! List file not saved: disk full....");
  EXPECT_EQ(console.notice_attr, 0x0C);
  EXPECT_EQ(console.ElapsedMs(), 1000);
  EXPECT_EQ(console.Text(24, 1, 80) + console.Text(25, 1, 80), std::string(160, ' '));
  EXPECT_EQ(program.screen().CurrentWindow(), (ScreenRect{1, 24, 78, 25}));
  EXPECT_EQ(program.screen().TextAttr(), 0x03);

  ListResult long_cause = ListFailure(ListResult::Failure::kNotRead, 30);
  long_cause.cause = std::string(90, 'x');
  ShowListFailure(program, long_cause);
  ASSERT_EQ(console.notices.size(), 2u);
  EXPECT_EQ(console.notices[1], long_cause.Notice().substr(0, 76) + "~") << "row 25 kept the start, cut marked: no scroll";
}

}  // namespace
}  // namespace quaylot
