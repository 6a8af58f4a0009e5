// SPDX-License-Identifier: MIT
#include "commands/add_uploads.h"

#include <gtest/gtest.h>

#include <string>

#include "file_menu_fixture.h"
#include "support/archives.h"
#include "text/text.h"

namespace quaylot {
namespace {

using testing::Entry;

class AddUploadsTest : public testing::FileMenuTest {};

TEST_F(AddUploadsTest, WithoutAnArchiveReaderNLeavesTheArchivesAndSaysWhatTheyNeed) {
  board.WriteConfig({"up", "other"});
  board.WriteList("up", {Entry("OLD.ZIP", "Listed")});
  board.WriteFile("up/OLD.ZIP", 10);
  board.dir().Write("up/GAME.ZIP", testing::MakeArchive({{"FILE_ID.DIZ", "A game\r\n"}}));
  board.WriteFile("up/SAME.TXT", 300);
  board.WriteFile("other/ELSE.TXT", 300);  // the same bytes in another area
  Open("up");
  const ArchiveLibrary missing("libnone.so.13");
  AddUploads(program, missing);
  EXPECT_TRUE(program.PromptRowsHeld);
  EXPECT_EQ(TrimTrailingBlanks(Row(24)), "Added 1 file at the end of the list; 1 archive not added.");
  EXPECT_EQ(TrimTrailingBlanks(Row(25)),
            "their descriptions need libarchive13; 1 duplicates a file in another area");
  EXPECT_EQ(TrimTrailingBlanks(Line(2)), "SAME.TXT");
  EXPECT_EQ(program.ListView.LineCount, 2);
  EXPECT_TRUE(program.ListChanged);
  // With only archives left, none is added and the rows say why.
  AddUploads(program, missing);
  EXPECT_EQ(TrimTrailingBlanks(Row(24)), "1 archive not added.");
  EXPECT_EQ(TrimTrailingBlanks(Row(25)), "their descriptions need libarchive13");
}

// A list shorter than the window that N makes longer than it fills the whole window.
TEST_F(AddUploadsTest, AShortListThatGrowsPastTheWindowFillsIt) {
  board.WriteConfig({"up"});
  board.WriteList("up", {Entry("OLD.ZIP", "Listed")});
  board.WriteFile("up/OLD.ZIP", 10);
  for (char c = 'A'; c <= 'T'; ++c) board.WriteFile("up/" + std::string(1, c) + ".ZIP", 20);
  Open("up");
  AddUploads(program, ArchiveLibrary("libnone.so.13"));
  EXPECT_EQ(program.ListView.LineCount, 21);
  EXPECT_EQ(program.ListView.PageLines, 15);
  EXPECT_EQ(Row(8).substr(0, 7), "A.ZIP  ");   // the second line of the list
  EXPECT_EQ(Row(21).substr(0, 7), "N.ZIP  ");  // the fifteenth, on the window's last row
}

}  // namespace
}  // namespace quaylot
