// SPDX-License-Identifier: MIT
#include "app/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "console/memory_console.h"
#include "support/board.h"
#include "support/golden_screen.h"
#include "support/notice_console.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::ExpectGoldenScreen;
using testing::TestBoard;

constexpr std::uint8_t kEsc = 27;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b", "c"});
    board.WriteList("a", {" Area A", Entry("ONE.ZIP", "first file"), Entry("GONE.ZIP", "missing file")});
    board.WriteFile("a/ONE.ZIP", 1234);
    board.WriteList("b", {Entry("TWO.ZIP", "second")});
    board.WriteFile("b/two.zip", 20);
  }
  std::string Row(int row) const { return console.Rows()[static_cast<std::size_t>(row - 1)]; }

  TestBoard board;
  testing::NoticeConsole console;
  Program program{console};
};

TEST_F(DriverTest, DirectoryScreenShowsTheDirectoriesAndTheTitleBox) {
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  // The screen before the banner is gone; run again, stopping at the first key.
  MemoryConsole first;
  Program again(first);
  try {
    RunQuaylot(again);
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(first.Text(2, 1, 20), "List File: FILES.BBS");
  EXPECT_EQ(first.Text(3, 1, 16), "SALE Directory: ");
  EXPECT_EQ(first.Text(5, 1, 18), "ACTIVE Directories");
  EXPECT_EQ(first.Text(7, 1, 40).find(board.DirText("a")), 0u);
  EXPECT_EQ(first.Text(9, 1, 40).find(board.DirText("c")), 0u);
  EXPECT_EQ(first.Text(10, 1, 40).find(board.DirText("sale")), 0u);
  EXPECT_EQ(first.Text(11, 1, 40), std::string(40, ' '));
  EXPECT_EQ(first.AttrAt(1, 7), 0x70);   // current line black on grey
  EXPECT_EQ(first.AttrAt(1, 8), 0x03);   // the others cyan on black
  EXPECT_EQ(first.AttrAt(1, 2), 0x0E);   // labels yellow
  EXPECT_EQ(first.Text(23, 1, 23), "Clean  Find  Sort  Quit");
  EXPECT_EQ(first.AttrAt(8, 23), 0x0E);
  EXPECT_EQ(first.AttrAt(9, 23), 0x03);
  EXPECT_EQ(first.Text(19, 43, 78), "QUAYLOT File Area Manager     v1.06a");
  EXPECT_EQ(first.AttrAt(43, 1), 0x05);  // the title art in magenta
  EXPECT_EQ(static_cast<std::uint8_t>(first.Text(18, 43, 43)[0]), 192);
  EXPECT_EQ(static_cast<std::uint8_t>(first.Text(18, 79, 79)[0]), 217);
  EXPECT_EQ(first.Text(1, 80, 80), " ");  // the box ends in column 79
}

TEST_F(DriverTest, EscAndQQuitWithTheBanner) {
  for (std::uint8_t key : {kEsc, std::uint8_t('Q'), std::uint8_t('q')}) {
    MemoryConsole quit;
    Program run(quit);
    quit.Key(key);
    EXPECT_EQ(RunQuaylot(run), 0);
    ExpectGoldenScreen(quit.screen(), "exit_banner");
    EXPECT_EQ(quit.screen().CursorRow(), 25);
    EXPECT_EQ(quit.screen().CursorColumn(), 1);
  }
}

TEST_F(DriverTest, ExtendedKeysAreNeverCommands) {
  // PgDn's scan code is the letter Q: it moves the highlight and does not quit.
  console.Extended(0x51);
  console.Extended(0x48);  // Up
  console.Extended(0x3B);  // F1 does nothing
  console.Key('x');
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(console.KeysRead(), 8);
  EXPECT_EQ(program.ListView.Current, 3);
}

// Ctrl-L asks the terminal for the whole screen anew on the directory menu, the file
// menu and in move mode, and does nothing else; in a field it stays an ignored key.
TEST_F(DriverTest, CtrlLDrawsTheScreenAnewOnTheMenusOnly) {
  constexpr std::uint8_t kCtrlL = 12;
  std::vector<int> repaints;  // asked for so far, at each key read
  console.OnKeyRead([&] { repaints.push_back(console.Repaints()); });
  console.Key(kCtrlL);
  console.Key(13);                         // open the first directory
  console.Key(kCtrlL);
  console.Key('f');                        // Find's field takes Ctrl-L as any Ctrl-letter
  console.Key(kCtrlL);
  console.Key(kEsc);
  console.Key('m');
  console.Key(kCtrlL);                     // in move mode
  console.Key(kEsc);                       // the line dropped where it was
  console.Key(kEsc);
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(repaints, (std::vector<int>{0, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3}));
  EXPECT_EQ(console.Repaints(), 3);
  EXPECT_EQ(program.SearchText.str(), "");
  EXPECT_EQ(board.ReadLines("a/FILES.BBS").front().substr(0, 8), " Area A ");
}

TEST_F(DriverTest, AFatalConfigurationEndsWithExitCodeOne) {
  board.dir().Write("QLT.DAT", "SALEDIR C:\\\r\n");
  EXPECT_EQ(RunQuaylot(program), 1);
  EXPECT_EQ(console.Text(12, 1, 58), "ERROR!  Root directory C: cannot be used as SALE directory");
  EXPECT_EQ(console.KeysRead(), 0);
}

TEST_F(DriverTest, ADirectoryWhoseListCannotBeOpenedKeepsTheMenuAndSaysWhy) {
  // The third directory is gone from the disk; the fourth is on a drive nothing maps.
  board.WriteConfig({"a", "b", "c"}, "sale", "SYSDIR Z:\\FILES\r\n");
  std::filesystem::remove_all(board.Path("c"));
  unsetenv("QUAYLOT_DRIVE_Z");
  console.Extended(0x50);
  console.Extended(0x50);
  console.Key(13);
  console.Key('S');
  console.Extended(0x50);
  console.Key(13);
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_FALSE(board.Exists("c/FILES.BBS"));
  EXPECT_EQ(console.notices, (std::vector<std::string>{
                                 "ABORTING! List not loaded: path not found....",
                                 "ABORTING! List not loaded: path not found....",
                                 "ABORTING! List not loaded: drive Z: is not mapped (set QUAYLOT_DRIVE_Z)....",
                             }));
  EXPECT_EQ(console.notice_attr, 0x0C);
  EXPECT_EQ(console.ElapsedMs(), 3000);
}

// Enter and S show the load's status, with the list file's name, before the list is
// read; S shows it again for the sorted list's load.
TEST_F(DriverTest, EnterAndSShowTheLoadStatusOnThePromptRows) {
  for (const auto& [key, word, times] :
       std::vector<std::tuple<std::uint8_t, std::string, std::size_t>>{{13, "Reading ", 1}, {'S', "Sorting ", 2}}) {
    testing::NoticeConsole run;
    Program running(run);
    std::vector<std::string> statuses;
    run.OnPresent([&] {
      const std::string text = run.Text(24, 29, 49);
      if (!text.starts_with(word)) return;
      EXPECT_EQ(text, word + "FILES.BBS....");
      // The first before any list is loaded; each with the cursor back at its start.
      if (statuses.empty()) {
        EXPECT_FALSE(running.ListLoaded) << word;
      }
      statuses.push_back(text);
      const Screen& screen = running.screen();
      EXPECT_EQ(run.AttrAt(29, 24), 142);
      EXPECT_EQ(screen.WindowTop(), 24);
      EXPECT_EQ(screen.WindowBottom(), 25);
      EXPECT_EQ(screen.WindowRight(), 78);
      EXPECT_EQ(screen.CursorColumn(), 29);
      EXPECT_EQ(screen.CursorRow(), 24);
      EXPECT_EQ(screen.TextAttr(), 3);
    });
    run.Key(key);
    run.Key(kEsc);
    run.Key(kEsc);
    EXPECT_EQ(RunQuaylot(running), 0);
    EXPECT_EQ(statuses.size(), times) << word;
  }
}

TEST_F(DriverTest, EnterOpensTheListAndEscComesBackToTheSameLine) {
  console.Extended(0x50);  // to directory b
  console.Key(13);
  console.Key(kEsc);
  console.OnKeyRead([&] {
    if (console.KeysRead() == 3) {
      EXPECT_EQ(program.MenuState, Menu::kFiles);
      EXPECT_EQ(console.Text(3, 1, 17), "ACTIVE Directory:");
      EXPECT_EQ(console.Text(7, 1, 7), "TWO.ZIP");
      EXPECT_EQ(console.Text(4, 68, 69), "20");
    }
    if (console.KeysRead() == 4) {
      EXPECT_EQ(program.MenuState, Menu::kDirectories);
      EXPECT_EQ(program.ListView.Current, 2);
      EXPECT_EQ(console.AttrAt(1, 8), 0x70);
    }
  });
  console.Key(kEsc);
  const std::string before = board.Read("b/FILES.BBS");
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(board.Read("b/FILES.BBS"), before);  // unchanged list: not written
}

// S sorts and saves from the directory menu; U on the file menu it opens takes the sort
// back, and the list is in its old order on disk.
TEST_F(DriverTest, UUndoesTheSortThatOpenedTheList) {
  board.WriteList("a", {" Area A", Entry("ZED.ZIP", "last by name"), Entry("ONE.ZIP", "first file"),
                        Entry("MID.ZIP", "between")});
  for (const char* name : {"a/ZED.ZIP", "a/MID.ZIP"}) board.WriteFile(name, 10);
  const std::vector<std::string> before = board.ReadLines("a/FILES.BBS");
  console.Key('S');
  console.Key('U');
  console.Key('Y');
  console.Key(kEsc);
  console.Key('Q');
  console.OnKeyRead([&] {
    if (console.KeysRead() == 2) {
      EXPECT_EQ(console.Text(25, 29, 38), "Undo Sort ");  // on the sorted list
      EXPECT_NE(board.ReadLines("a/FILES.BBS"), before);
    }
  });
  EXPECT_EQ(RunQuaylot(program), 0);
  const std::vector<std::string> after = board.ReadLines("a/FILES.BBS");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].substr(0, before[i].size()), before[i]) << i;
  }
}

// An upload script appended a line with `>>` to a list that ended in Ctrl-Z: the line
// shows, with its file's size, and stays through Ins, Del and the save, which leaves
// the mark out.
TEST_F(DriverTest, LinesAfterAStrayEndOfFileMarkShowAndStay) {
  board.dir().Write("a/FILES.BBS", " Area A\r\n" + Entry("ONE.ZIP", "first file") + "\r\n\x1a" +
                                       Entry("NEW.ZIP", "appended later") + "\n");
  board.WriteFile("a/NEW.ZIP", 77);
  console.Key(13);
  console.Extended(0x52);  // Ins on line 1
  console.Extended(0x53);  // Del: the list is as it was, and changed
  console.OnKeyRead([&] {
    if (console.KeysRead() == 2) {
      EXPECT_EQ(console.Text(9, 1, 27), Entry("NEW.ZIP", "appended later"));
      EXPECT_EQ(program.EntryInfo.SizeText[3].str(), PadRight("77", 11));
    }
  });
  console.Key(kEsc);
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(board.Read("a/FILES.BBS"), PadRight(" Area A", 79) + "\r\n" + PadRight(Entry("ONE.ZIP", "first file"), 60) +
                                           "\r\n" + PadRight(Entry("NEW.ZIP", "appended later"), 60) + "\r\n");
}

TEST_F(DriverTest, AltITwiceLeavesTheScreenAndTheCursorAsTheyWere) {
  console.Key(13);
  console.Extended(0x50);  // the cursor on line 2, row 8
  std::vector<std::string> before;
  console.OnKeyRead([&] {
    const int read = console.KeysRead();
    if (read == 3) before = console.Rows();
    if (read == 5) {
      EXPECT_FALSE(program.InsertMode);
      EXPECT_EQ(console.Text(6, 40, 47), "--------");
      EXPECT_EQ(console.AttrAt(40, 6), 0x03);
    }
    if (read == 7) {
      EXPECT_TRUE(program.InsertMode);
      EXPECT_EQ(console.Rows(), before);
      EXPECT_EQ(console.AttrAt(40, 6), 0x0D);
      EXPECT_EQ(console.screen().CursorRow(), 8);
      EXPECT_EQ(console.screen().CursorColumn(), 1);
    }
  });
  console.Extended(0x17);
  console.Extended(0x17);
  console.Key(kEsc);
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
}

// The insert indicator belongs to the file screen: Alt-I in the directory menu's Find
// prompt changes the mode, but row 6 there holds the dashes and the title box.
TEST_F(DriverTest, AltIInTheDirectoryFindPromptLeavesTheTitleBoxAlone) {
  std::vector<std::string> before;
  console.OnKeyRead([&] {
    const int read = console.KeysRead();
    if (read == 1) before = console.Rows();  // the prompt is up
    if (read == 3) {
      EXPECT_FALSE(program.InsertMode);
      EXPECT_EQ(console.Rows(), before);
    }
    if (read == 5) {
      EXPECT_EQ(console.Text(6, 40, 47), "--------");  // the file screen
    }
  });
  console.Type("F");
  console.Extended(0x17);
  console.Key(kEsc);  // the prompt ends; nothing was sought before, so nothing is
  console.Key(13);
  console.Key(kEsc);
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(console.KeysRead(), 7);
}

TEST_F(DriverTest, AFoundListThatCannotBeLoadedIsReportedOnce) {
  // Find reads the list whole, the loader refuses it (over 512 lines): the automatic
  // Enter after the hit must not come back without end.
  std::vector<std::string> lines(600, " filler");
  lines[4] = "NEEDLE.ZIP   the line Find is after";
  board.WriteList("b", lines);
  console.Type("F");
  console.Type("needle\r");
  console.Key(kEsc);
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_FALSE(program.FindJump);
  EXPECT_EQ(console.KeysRead(), 9);
  EXPECT_EQ(board.ReadLines("b/FILES.BBS").size(), 600u);  // never cut or rewritten
}

TEST_F(DriverTest, AHangUpInMoveModeSavesTheHeldLineToo) {
  console.Key(13);          // open directory a
  console.Key('M');         // lift line 1
  console.Extended(0x50);   // one down
  console.OnKeyRead([&] {
    if (console.KeysRead() == 4) SaveOnHangup(program);
  });
  EXPECT_THROW(RunQuaylot(program), KeysExhausted);
  const std::vector<std::string> saved = board.ReadLines("a/FILES.BBS");
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].substr(0, 7), "ONE.ZIP");
  EXPECT_EQ(saved[1].substr(0, 7), " Area A");
  EXPECT_EQ(saved[2].substr(0, 8), "GONE.ZIP");
  EXPECT_FALSE(program.ListChanged);
}

}  // namespace
}  // namespace quaylot
