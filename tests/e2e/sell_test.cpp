// SPDX-License-Identifier: MIT
// The real quaylot in a real terminal (tmux, 80x25) on the sample board: S on a file of
// the utilities area moves the file into the SALE directory with its line, and Esc
// writes the area's list without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;

TEST(SellE2E, SellingAFileMovesItAndItsLineIntoTheSaleDirectory) {
  DemoBoard board;
  const std::string utils = board.Path("c/bbs/utils/");
  const std::string sale = board.Path("c/bbs/sale/");
  const std::vector<std::string> utils_before = ReadCrLfLines(utils + "FILES.BBS");
  const std::vector<std::string> sale_before = ReadCrLfLines(sale + "FILES.BBS");
  ASSERT_EQ(utils_before[3].substr(0, 12), "PKZ204G.EXE ");
  struct stat source {};
  ASSERT_EQ(stat((utils + "PKZ204G.EXE").c_str(), &source), 0);

  Tmux tmux(QUAYLOT_BINARY, board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"Down", "Down", "Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "4"; })) << tmux.Dump();

  tmux.SendKeys({"s"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].substr(28, 19) == "Sell PKZ204G.EXE  ?"; }))
      << tmux.Dump();
  tmux.SendKeys({"y"});
  // The line turns into the placeholder and the cursor goes on to the next line.
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) {
    return LineCounter(rows) == "5" && rows[9].substr(0, 4) == "--- ";
  })) << tmux.Dump();
  const Tmux::Rows after_sale = tmux.CaptureCp437();
  EXPECT_EQ(after_sale[23], std::string(80, ' '));
  EXPECT_EQ(after_sale[24], std::string(80, ' '));
  tmux.SendKeys({"Up"});
  EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[3].substr(67, 4) == "SOLD"; })) << tmux.Dump();

  // On disk at once: the file in the SALE directory with its date and time, its line at
  // the end of the SALE list, nothing left in the utilities area.
  EXPECT_FALSE(fs::exists(utils + "PKZ204G.EXE"));
  struct stat sold {};
  ASSERT_EQ(stat((sale + "PKZ204G.EXE").c_str(), &sold), 0);
  // On one file system the file itself moves: its inode, size and date.
  EXPECT_EQ(sold.st_ino, source.st_ino);
  EXPECT_EQ(sold.st_size, source.st_size);
  EXPECT_EQ(sold.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(sold.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
  std::vector<std::string> sale_expected = sale_before;
  std::string moved = utils_before[3];
  moved.resize(79, ' ');
  sale_expected.push_back(moved);
  EXPECT_EQ(ReadCrLfLines(sale + "FILES.BBS"), sale_expected);

  // Esc writes the area's list without the sold entry; its continuation lines stay.
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const std::vector<std::string> utils_after = ReadCrLfLines(utils + "FILES.BBS");
  ASSERT_EQ(utils_after.size(), utils_before.size() - 1);
  for (std::size_t i = 0, j = 0; i < utils_before.size(); ++i) {
    if (i == 3) continue;
    EXPECT_EQ(utils_after[j].substr(0, 20), utils_before[i].substr(0, 20)) << "line " << j + 1;
    ++j;
  }
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// With MULTILINE the entry's continuation line goes with it: both lines stand as
// placeholders in the window, the highlight goes on past them, and both are in the SALE
// list and gone from the area's.
TEST(SellE2E, WithMultiLineTheContinuationLinesGoToo) {
  DemoBoard board;
  const std::string utils = board.Path("c/bbs/utils/");
  const std::string sale = board.Path("c/bbs/sale/");
  const std::vector<std::string> utils_before = ReadCrLfLines(utils + "FILES.BBS");
  ASSERT_EQ(utils_before[4].substr(0, 12), "ARJ241A.EXE ");
  ASSERT_EQ(utils_before[5].substr(0, 30), "                             |");
  const std::vector<std::string> sale_before = ReadCrLfLines(sale + "FILES.BBS");
  board.dir().Write("QLT.DAT", board.dir().Read("QLT.DAT") + "MULTILINE\r\n");

  Tmux tmux(QUAYLOT_BINARY, board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"Down", "Down", "Down", "Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "5"; })) << tmux.Dump();
  tmux.SendKeys({"s"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].substr(28, 19) == "Sell ARJ241A.EXE  ?"; }))
      << tmux.Dump();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) {
    return LineCounter(rows) == "7" && rows[10].substr(0, 4) == "--- " && rows[11].substr(0, 4) == "--- " &&
           rows[12].substr(0, 11) == "LIST90H.ZIP";
  })) << tmux.Dump();
  tmux.SendKeys({"Up"});
  EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[3].substr(67, 4) == "SOLD"; })) << tmux.Dump();

  std::vector<std::string> sale_expected = sale_before;
  for (int i : {4, 5}) {
    std::string moved = utils_before[static_cast<std::size_t>(i)];
    moved.resize(79, ' ');
    sale_expected.push_back(moved);
  }
  EXPECT_EQ(ReadCrLfLines(sale + "FILES.BBS"), sale_expected);
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const std::vector<std::string> utils_after = ReadCrLfLines(utils + "FILES.BBS");
  ASSERT_EQ(utils_after.size(), utils_before.size() - 2);
  EXPECT_EQ(utils_after[4].substr(0, 12), "LIST90H.ZIP ");
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
