// SPDX-License-Identifier: MIT
// Whole screens of a small fixed board, as the program shows them while it waits for the
// next key, against the screen files in tests/data/screens (see support/golden_screen.h;
// QUAYLOT_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "support/board.h"
#include "support/golden_screen.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::ExpectGoldenScreen;
using testing::TestBoard;

constexpr std::uint8_t kEnter = 13;

// Drive C: is the board, so the directory texts on the screens are the same everywhere;
// every file has a fixed size and date (local noon, so no time zone moves the day).
class GoldenScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.MapDrive('C');
    for (const char* dir : {"bbs/utils", "bbs/games", "bbs/texts", "bbs/sale"}) board.dir().MakeDir(dir);
    board.dir().Write("QLT.DAT",
                      "; the board of the screen tests\r\n"
                      "LISTFILE FILES.BBS\r\n"
                      "SYSDIR C:\\BBS\\UTILS\r\n"
                      "SYSDIR C:\\BBS\\GAMES\r\n"
                      "SYSDIR C:\\BBS\\TEXTS\r\n"
                      "SALEDIR C:\\BBS\\SALE\r\n");
    board.WriteList("bbs/utils",
                    {
                        " \xCD\xCD\xCD Archivers and utilities \xCD\xCD\xCD",
                        Entry("ZIPPER.EXE", "Packs files into archives, v2.04"),
                        Entry("LISTER.COM", "Shows any text file"),
                        "             | works on every PC",
                        Entry("GONE.ZIP", "Never uploaded"),
                        Entry("NEWS.TXT", "\x16\x01\x10\x8E" "NEW!\x16\x01\x10\x83 news of the board"),
                        "\x16\x01\x4F SALE \x16\x02 blinking \x16\x01\x10\x83 back to cyan",
                        Entry("README.1ST", "Read this first"),
                    });
    board.WriteFile("bbs/utils/zipper.exe", 42166, 1993, 2, 1);
    board.WriteFile("bbs/utils/LISTER.COM", 1234, 1991, 3, 5);
    board.WriteFile("bbs/utils/news.txt", 880, 2024, 12, 31);
    board.WriteFile("bbs/utils/readme.1st", 12, 1999, 1, 9);
    board.WriteFile("bbs/utils/unlisted.zip", 5000);
    board.WriteList("bbs/games", {Entry("CHESS.ZIP", "A game of chess")});
  }

  // Runs the program on the queued keys; it stops at the next key it waits for.
  void RunUntilKeysRunOut() { EXPECT_THROW(RunQuaylot(program), KeysExhausted); }
  void Down(int times) {
    for (int i = 0; i < times; ++i) console.Extended(scan::kDown);
  }

  TestBoard board;
  MemoryConsole console;
  Program program{console};
};

TEST_F(GoldenScreenTest, DirectoryScreen) {
  RunUntilKeysRunOut();
  ExpectGoldenScreen(console.screen(), "directory_screen");
}

// On the coloured entry: its code bytes show in the highlight, the other coloured line
// shows its colours, and the panel describes the entry's file.
TEST_F(GoldenScreenTest, FileScreen) {
  console.Key(kEnter);
  Down(5);
  RunUntilKeysRunOut();
  ExpectGoldenScreen(console.screen(), "file_screen");
}

// The second line held and carried two lines down: it blinks there, the panel still
// describes it.
TEST_F(GoldenScreenTest, FileScreenInMoveMode) {
  console.Key(kEnter);
  Down(1);
  console.Key('M');
  Down(2);
  RunUntilKeysRunOut();
  ExpectGoldenScreen(console.screen(), "file_screen_move_mode");
}

TEST_F(GoldenScreenTest, AlterShowsTheTextEditModeIndicator) {
  console.Key(kEnter);
  Down(1);
  console.Key('A');
  RunUntilKeysRunOut();
  ExpectGoldenScreen(console.screen(), "alter_indicator");
}

// Graphics set 2, yellow on blue, a colour code and a graphics character typed in.
TEST_F(GoldenScreenTest, AlterIndicatorFollowsTheChosenSetAndColours) {
  console.Key(kEnter);
  Down(1);
  console.Key('A');
  console.Extended(scan::kAltF1 + 1);
  console.Extended(scan::kCtrlF1 + 6);
  console.Extended(scan::kAlt1 + 1);
  console.Extended(scan::kAltO);
  console.Extended(scan::kF1);
  console.Type("NEW");
  RunUntilKeysRunOut();
  ExpectGoldenScreen(console.screen(), "alter_indicator_set_2_yellow_on_blue");
}

}  // namespace
}  // namespace quaylot
