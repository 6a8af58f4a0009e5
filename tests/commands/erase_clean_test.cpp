// SPDX-License-Identifier: MIT
#include "commands/erase_clean.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "file_menu_fixture.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::FileMenuTest;

// The leading blank makes this line and the next free text, not entries.
const std::string kHeader = " Area A";
const std::string kContinuation = "  the first file, continued";

// Answers that decline a yes/no question: other letters, Enter, Esc, an arrow key,
// and Shift-F6, whose scan code is the code of "Y".
const std::vector<std::vector<std::uint8_t>> kDeclines = {{'N'}, {'n'}, {13}, {27}, {0, 80}, {0, 0x59}};

class EraseTest : public FileMenuTest {
 protected:
  // The tests rely on these line numbers: 1 is the header, 2 ONE.ZIP, 3 its continuation, 4
  // GONE.ZIP, which has no file, 5 TWO.ZIP and 6 LAST.ZIP.
  void SetUp() override {
    board.WriteConfig({"a"});
    board.WriteList("a", {kHeader, Entry("ONE.ZIP", "first file"), kContinuation, Entry("GONE.ZIP", "missing"),
                          Entry("TWO.ZIP", "second"), Entry("LAST.ZIP", "last")});
    for (const char* name : {"a/ONE.ZIP", "a/TWO.ZIP", "a/LAST.ZIP"}) board.WriteFile(name, 100);
    Open("a");
  }
};

TEST_F(EraseTest, LinesWithoutAPresentFileAskNothing) {
  // Remove TWO.ZIP first so that a placeholder is among the lines tried.
  GoTo(5);
  console.Type("Y");
  EraseEntry(program);
  ASSERT_EQ(Line(5), kRemovedEntry);
  // The erase above set the flag. It is cleared so that the loop can see whether one of the
  // refused lines sets it.
  program.ListChanged = false;
  // The header, the continuation, the missing entry and the placeholder, in that order.
  for (int n : {1, 3, 4, 5}) {
    GoTo(n);
    const std::string before = Line(n);
    // An unchanged count after the call shows that no question was asked.
    const int keys = console.KeysRead();
    EraseEntry(program);
    EXPECT_EQ(console.KeysRead(), keys) << "line " << n;
    EXPECT_EQ(Line(n), before);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_TRUE(PromptRowsBlank());
    EXPECT_EQ(program.ListView.Current, n);
  }
}

TEST_F(EraseTest, OnlyYConfirms) {
  GoTo(2);
  for (const auto& keys : kDeclines) {
    // An extended key is queued as two bytes, 0 and then its scan code.
    for (std::uint8_t key : keys) console.Key(key);
    EraseEntry(program);
    // If only the 0 of Shift-F6 were read, the 0x59 left behind would be taken as a Y by the next
    // question.
    EXPECT_EQ(console.PendingKeys(), 0u) << "the whole key press is the answer";
    EXPECT_EQ(program.LastKey, ' ');
    EXPECT_TRUE(board.Exists("a/ONE.ZIP"));
    EXPECT_EQ(Line(2).substr(0, 10), "ONE.ZIP   ");
    EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 2);
    EXPECT_TRUE(PromptRowsBlank());
  }
  // The question stood at column 29 of row 25, in yellow.
  const Screen& asked = console.at_keys.back();
  // Offset 28 is column 29. The question is 6 characters up to the name, a name field of 13 and
  // the question mark, 20 in all.
  EXPECT_EQ(asked.RowText(25).substr(28, 20), "Erase ONE.ZIP      ?");
  EXPECT_EQ(asked.At(29, 25).attr, 0x0E);
}

TEST_F(EraseTest, ConfirmedEraseDeletesTheFileAndLeavesThePlaceholder) {
  GoTo(2);
  console.Type("y");
  EraseEntry(program);
  EXPECT_FALSE(board.Exists("a/ONE.ZIP"));
  EXPECT_EQ(Line(2), kRemovedEntry);
  EXPECT_EQ(SizeText(2), "ERASED     ");
  EXPECT_EQ(program.EntryInfo.DateText[2].str(), std::string(10, ' '));
  EXPECT_EQ(program.EntryInfo.NoFile[2], 1);
  EXPECT_TRUE(program.ListChanged);
  EXPECT_EQ(program.LastKey, ' ');
  // One line down, with the screen drawn again: the placeholder on row 8, the panel on
  // the continuation line, the prompt rows clear.
  EXPECT_EQ(program.ListView.Current, 3);
  EXPECT_EQ(Row(8).substr(0, 4), "--- ");
  EXPECT_EQ(Row(4).substr(67, 11), "NON-FILE   ");
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(program.screen().WindowTop(), 7);
  EXPECT_EQ(program.screen().CursorRow(), 9);

  // Leaving the directory drops the line; its continuation stays.
  Leave();
  const std::vector<std::string> saved = board.ReadLines("a/FILES.BBS");
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(TrimTrailingBlanks(saved[0]), kHeader);
  EXPECT_EQ(TrimTrailingBlanks(saved[1]), kContinuation);
  EXPECT_EQ(saved[2].substr(0, 8), "GONE.ZIP");
}

TEST_F(EraseTest, TheLastLineKeepsTheCursor) {
  GoTo(6);
  console.Type("Y");
  EraseEntry(program);
  EXPECT_FALSE(board.Exists("a/LAST.ZIP"));
  // There is no line below to move to.
  EXPECT_EQ(program.ListView.Current, 6);
  EXPECT_EQ(Line(6), kRemovedEntry);
}

// The file cannot be erased, yet its line becomes the placeholder all the same. Clean differs
// here: it keeps the line of a read-only file and shows a warning.
TEST_F(EraseTest, AReadOnlyFileStaysButLeavesTheList) {
  chmod(board.Path("a/ONE.ZIP").c_str(), 0444);
  GoTo(2);
  console.Type("Y");
  EraseEntry(program);
  EXPECT_TRUE(board.Exists("a/ONE.ZIP"));
  EXPECT_EQ(Line(2), kRemovedEntry);
  EXPECT_EQ(SizeText(2), "ERASED     ");
}

// The directory menu as the driver shows it, with the SALE directory highlighted.
class CleanTest : public FileMenuTest {
 protected:
  void ShowSaleHighlighted() {
    ShowDirectoryMenu();
    CursorDown(program);
    menu_before = {Line(1), Line(2)};
  }
  // Every file of the board, relative to it.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.dir().path()))
      if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), board.dir().path()).string());
    return files;
  }
  void ExpectDirectoryMenuBack() {
    EXPECT_EQ(program.ListView.LineCount, 2);
    EXPECT_EQ(program.ListView.Current, 2);
    EXPECT_EQ(Line(1), menu_before[0]);
    EXPECT_EQ(Line(2), menu_before[1]);
    EXPECT_EQ(console.AttrAt(1, 8), 0x70);  // the SALE line still highlighted
    EXPECT_EQ(console.AttrAt(1, 7), 0x03);
    EXPECT_TRUE(PromptRowsBlank());
    EXPECT_EQ(program.LastKey, ' ');
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.screen().WindowTop(), 7);
  }

  std::vector<std::string> menu_before;
};

TEST_F(CleanTest, DeletesThePresentListedFilesAndKeepsTheRest) {
  board.WriteConfig({"a"});
  const std::string missing = Entry("MISSING.ZIP", std::string(70, 'm'));
  board.WriteList("sale", {" SALE header", Entry("P1.ZIP", "present"), missing, Entry("P2.ZIP", "present too"),
                           Entry("RO.ZIP", "read-only"), Entry("FILES.BBS", "the list itself"),
                           Entry("..\\A\\X.ZIP", "outside")});
  for (const char* name : {"sale/P1.ZIP", "sale/p2.zip", "sale/RO.ZIP", "sale/UNLISTED.ZIP", "a/X.ZIP"})
    board.WriteFile(name, 10);
  chmod(board.Path("sale/RO.ZIP").c_str(), 0444);
  ShowSaleHighlighted();

  console.Type("Y");
  CleanFromDirectoryMenu(program);

  EXPECT_EQ(Files(), (std::set<std::string>{"QLT.DAT", "a/X.ZIP", "sale/FILES.BBS", "sale/RO.ZIP",
                                            "sale/UNLISTED.ZIP"}));
  const std::vector<std::string> saved = board.ReadLines("sale/FILES.BBS");
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved[0], " SALE header");
  EXPECT_EQ(saved[1], missing.substr(0, 79));
  EXPECT_EQ(saved[2], Entry("RO.ZIP", "read-only"));
  EXPECT_EQ(saved[3].substr(0, 9), "FILES.BBS");
  EXPECT_EQ(saved[4].substr(0, 10), "..\\A\\X.ZIP");
  // The read-only file is named on the prompt rows, not passed over in silence.
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "WARNING! 1 listed file(s) could not be erased; kept in the list....");
  EXPECT_EQ(program.CurrentDir.str(), program.Settings.SaleDir.str());
  ExpectDirectoryMenuBack();
  // The question, in the colours in force.
  EXPECT_EQ(TrimTrailingBlanks(console.at_keys.back().RowText(25)),
            "WARNING! This will erase all files in " + program.Settings.SaleDir.str() + "  --Proceed?");
}

// A second Quaylot sells into SALE while Clean runs: it holds the SALE list's lock and
// adds its line after Clean has read the list. Clean's save waits for the lock and
// keeps that line.
TEST_F(CleanTest, ALineSoldMeanwhileStaysInTheSaleList) {
  board.WriteConfig({"a"});
  board.WriteList("sale", {" SALE", Entry("P1.ZIP", "present")});
  board.WriteFile("sale/P1.ZIP", 10);
  ShowSaleHighlighted();
  const auto sold = [](int fd) {
    const std::string line = Entry("NEW.ZIP", "sold meanwhile") + "\r\n";
    return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
  };
  const pid_t child = testing::HoldSaleListLock([] { return !std::filesystem::exists("sale/P1.ZIP"); }, sold);
  ASSERT_GT(child, 0);
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> saved = board.ReadLines("sale/FILES.BBS");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].substr(0, 5), " SALE");
  EXPECT_EQ(saved[1], Entry("NEW.ZIP", "sold meanwhile"));
  EXPECT_TRUE(console.Notices().empty());
}

// A SALE list that is a link to another owner's file names no files to erase.
TEST_F(CleanTest, ASaleListBehindAnUnsafeLinkErasesNothing) {
  board.WriteConfig({"a"});
  board.WriteList("a", {Entry("P1.ZIP", "present")}, "elsewhere.bbs");
  std::filesystem::create_symlink(board.Path("a/elsewhere.bbs"), board.Path("sale/FILES.BBS"));
  ASSERT_EQ(lchown(board.Path("sale/FILES.BBS").c_str(), 4242, 4242), 0);
  board.WriteFile("sale/P1.ZIP", 10);
  ShowSaleHighlighted();
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  EXPECT_TRUE(board.Exists("sale/P1.ZIP"));
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! SALE list not read: an unsafe link; nothing erased....");
}

TEST_F(CleanTest, OnlyYConfirms) {
  board.WriteConfig({"a"});
  board.WriteList("sale", {Entry("P1.ZIP", "present")});
  board.WriteFile("sale/P1.ZIP", 10);
  const std::string list_before = board.Read("sale/FILES.BBS");
  ShowSaleHighlighted();
  for (const auto& keys : kDeclines) {
    for (std::uint8_t key : keys) console.Key(key);
    CleanFromDirectoryMenu(program);
    EXPECT_EQ(console.PendingKeys(), 0u);
    EXPECT_TRUE(board.Exists("sale/P1.ZIP"));
    EXPECT_EQ(board.Read("sale/FILES.BBS"), list_before);
    ExpectDirectoryMenuBack();
  }
}

TEST_F(CleanTest, ASaleDirectoryWithoutAListIsLeftAlone) {
  board.WriteConfig({"a"});
  board.WriteFile("sale/P1.ZIP", 10);
  ShowSaleHighlighted();
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  EXPECT_TRUE(board.Exists("sale/P1.ZIP"));
  EXPECT_FALSE(board.Exists("sale/FILES.BBS"));
  EXPECT_TRUE(console.Notices().empty());
  ExpectDirectoryMenuBack();
}

TEST_F(CleanTest, AListTooLongForTheStoreIsRefusedWhole) {
  board.WriteConfig({"a"});
  std::vector<std::string> lines{Entry("P1.ZIP", "present")};
  for (int i = 0; i < 512; ++i) lines.push_back(" filler " + std::to_string(i));
  board.WriteList("sale", lines);
  board.WriteFile("sale/P1.ZIP", 10);
  const std::string list_before = board.Read("sale/FILES.BBS");
  ShowSaleHighlighted();
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  EXPECT_TRUE(board.Exists("sale/P1.ZIP"));
  EXPECT_EQ(board.Read("sale/FILES.BBS"), list_before);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! The SALE list file has more than 512 lines; nothing erased....");
  ExpectDirectoryMenuBack();
}

// Clean reads QLT.DAT again; when it lost directories since the menu was drawn, the
// window shows the directories read now and the highlight stays on one of them.
TEST_F(CleanTest, DirectoriesLostFromTheConfigurationMeanwhileLeaveTheWindow) {
  board.WriteConfig({"a", "b", "c"});
  board.WriteList("sale", {Entry("P1.ZIP", "present")});
  board.WriteFile("sale/P1.ZIP", 10);
  ShowSaleHighlighted();
  CursorEnd(program);
  ASSERT_EQ(program.ListView.Current, 4);
  board.WriteConfig({"a"});
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  EXPECT_FALSE(board.Exists("sale/P1.ZIP"));
  EXPECT_EQ(program.ListView.LineCount, 2);
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(Row(7).substr(0, Line(1).size()), Line(1));
  EXPECT_EQ(console.AttrAt(1, 8), 0x70);
  // The directory window is 41 columns wide; the title box stands beside it.
  EXPECT_EQ(Row(9).substr(0, 41), std::string(41, ' '));
  EXPECT_EQ(Row(10).substr(0, 41), std::string(41, ' '));
  EXPECT_EQ(Row(10).substr(42, 3), "\xb3 \xb3");  // the title box is whole
}

TEST_F(CleanTest, AConfigurationErrorAfterCleaningEndsTheRun) {
  board.WriteConfig({"a"});
  board.WriteList("sale", {Entry("P1.ZIP", "present")});
  board.WriteFile("sale/P1.ZIP", 10);
  ShowSaleHighlighted();
  std::filesystem::remove(board.Path("QLT.DAT"));
  console.Type("Y");
  CleanFromDirectoryMenu(program);
  EXPECT_FALSE(board.Exists("sale/P1.ZIP"));
  EXPECT_TRUE(program.Fatal);
  EXPECT_EQ(program.MenuState, Menu::kQuit);
}

}  // namespace
}  // namespace quaylot
