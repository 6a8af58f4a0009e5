// SPDX-License-Identifier: MIT
// The real quaylot in tmux on the sample board: a directory's list against the disk
// (sizes, dates, markers, colours), Esc writing the list only after a change, and S
// sorting the entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

class FileMenuE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux = std::make_unique<Tmux>(QUAYLOT_BINARY, board.Options());
    ASSERT_TRUE(tmux->WaitForText("ACTIVE Directories")) << tmux->Dump();
  }

  std::string Utils() const { return board.Path("c/bbs/utils/FILES.BBS"); }
  static std::string Field(const Tmux::Rows& rows, int row, int column, int width) {
    return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1),
                                                          static_cast<std::size_t>(width));
  }
  bool WaitForCounter(const std::string& number) const {
    return tmux->WaitFor([&](const Tmux::Rows& rows) { return LineCounter(rows) == number; });
  }

  DemoBoard board;
  std::unique_ptr<Tmux> tmux;
};

TEST_F(FileMenuE2E, TheListAgainstTheDisk) {
  const std::string before = ReadFileBytes(Utils());
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("ListFile Name:")) << tmux->Dump();
  Tmux::Rows rows = tmux->CaptureCp437();
  EXPECT_EQ(Field(rows, 3, 20, 12), "C:\\BBS\\UTILS");
  EXPECT_EQ(Field(rows, 4, 68, 11), "NON-FILE   ");  // line 1 is the box header
  EXPECT_EQ(Field(rows, 10, 1, 11), "PKZ204G.EXE");
  EXPECT_EQ(Field(rows, 23, 67, 13), "ESC=Last Menu");

  tmux->SendKeys({"Down", "Down", "Down"});
  ASSERT_TRUE(WaitForCounter("4")) << tmux->Dump();
  rows = tmux->CaptureCp437();
  EXPECT_EQ(Field(rows, 3, 68, 10), "02/01/1993");
  EXPECT_EQ(Field(rows, 4, 68, 11), "202574     ");
  EXPECT_EQ(Field(rows, 5, 68, 12), "PKZ204G.EXE ");

  tmux->SendKeys({"End"});
  ASSERT_TRUE(WaitForCounter("12")) << tmux->Dump();
  rows = tmux->CaptureCp437();
  EXPECT_EQ(Field(rows, 18, 1, 11), "VIRSCAN.ZIP");
  EXPECT_EQ(Field(rows, 4, 68, 10), "MISSING   ");
  EXPECT_EQ(Field(rows, 3, 68, 10), std::string(10, ' '));
  EXPECT_EQ(Field(rows, 5, 68, 12), std::string(12, ' '));

  // The colour-coded entry on row 17: the yellow "NEW! " takes no columns for its codes.
  const auto cells = tmux->CaptureWithColours();
  EXPECT_EQ(Field(rows, 17, 1, 18), "4DOS601.ZIP  NEW! ");
  EXPECT_EQ(cells[16][0].fg, 3);
  EXPECT_EQ(cells[16][13].fg, 14);
  EXPECT_EQ(cells[16][18].fg, 3);

  // Leaving without a change does not write the list.
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("ACTIVE Directories")) << tmux->Dump();
  EXPECT_EQ(ReadFileBytes(Utils()), before);
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

TEST_F(FileMenuE2E, SortWritesTheEntriesInOrderAndOpensTheList) {
  tmux->SendKeys({"s"});
  ASSERT_TRUE(tmux->WaitForText("ListFile Name:")) << tmux->Dump();
  const Tmux::Rows rows = tmux->CaptureCp437();
  // ARJ241A.EXE owns the continuation line below it, so both stay where they are and
  // PKZ204G.EXE above them is a run of one; the run below them sorts.
  EXPECT_EQ(Field(rows, 10, 1, 11), "PKZ204G.EXE");
  EXPECT_EQ(Field(rows, 11, 1, 11), "ARJ241A.EXE");
  EXPECT_EQ(Field(rows, 12, 30, 20), "| Robert Jung's arch");
  EXPECT_EQ(Field(rows, 13, 1, 11), "DSZ0920.ZIP");
  EXPECT_EQ(Field(rows, 14, 1, 11), "LIST90H.ZIP");
  EXPECT_EQ(Field(rows, 15, 1, 12), "QMODEM45.ZIP");
  const std::string saved = ReadFileBytes(Utils());
  const std::string dsz = "DSZ0920.ZIP  ZMODEM driver for door programs";
  const auto at = saved.find(dsz);
  ASSERT_NE(at, std::string::npos) << saved;
  EXPECT_LT(at, saved.find("LIST90H.ZIP"));
  EXPECT_LT(saved.find("ARJ241A.EXE"), saved.find("| Robert Jung's"));
  // A present entry is written 60 characters wide.
  EXPECT_EQ(saved.substr(at, 62), dsz + std::string(60 - dsz.size(), ' ') + "\r\n");
  tmux->SendKeys({"q"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

TEST_F(FileMenuE2E, AChangeIsWrittenOnEsc) {
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("ListFile Name:")) << tmux->Dump();
  tmux->SendKeys({"DC"});  // Del removes line 1
  ASSERT_TRUE(tmux->WaitFor([&](const Tmux::Rows& rows) { return Field(rows, 9, 1, 11) == "PKZ204G.EXE"; }))
      << tmux->Dump();
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("ACTIVE Directories")) << tmux->Dump();
  const std::string saved = ReadFileBytes(Utils());
  EXPECT_EQ(saved.find("\xDA"), std::string::npos);  // the removed top of the box
  EXPECT_EQ(saved.substr(0, 2), " \xB3") << saved.substr(0, 80);
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

// A colour code typed into Rename's field (Alt-O) is no part of a name a list can
// hold: the file keeps its name and the line stays as it was.
TEST_F(FileMenuE2E, RenameRefusesANameWithAControlByte) {
  const std::string before = ReadFileBytes(Utils());
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("ListFile Name:")) << tmux->Dump();
  tmux->SendKeys({"Down", "Down", "Down"});
  ASSERT_TRUE(WaitForCounter("4")) << tmux->Dump();
  tmux->SendKeys({"r"});
  ASSERT_TRUE(tmux->WaitForText("<RENAME>")) << tmux->Dump();
  // Down after the edit shows when Rename is over: the highlight moves on only then.
  tmux->SendKeys({"Right", "Right", "M-o", "Enter", "Down"});
  ASSERT_TRUE(tmux->WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) != "4"; })) << tmux->Dump();
  EXPECT_EQ(LineCounter(tmux->CaptureCp437()), "5");
  EXPECT_EQ(Field(tmux->CaptureCp437(), 10, 1, 18), "PKZ204G.EXE  PKZIP") << tmux->Dump();
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("ACTIVE Directories")) << tmux->Dump();
  EXPECT_TRUE(std::filesystem::exists(board.Path("c/bbs/utils/PKZ204G.EXE")));
  for (const auto& entry : std::filesystem::directory_iterator(board.Path("c/bbs/utils"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
        << name;
  }
  EXPECT_EQ(ReadFileBytes(Utils()), before);
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
