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

TEST_F(AddUploadsTest, WithoutAnArchiveReaderNAddsTheNamesAndSaysTheReaderIsMissing) {
  board.WriteConfig({"up", "other"});
  board.WriteList("up", {Entry("OLD.ZIP", "Listed")});
  board.WriteFile("up/OLD.ZIP", 10);
  board.dir().Write("up/GAME.ZIP", testing::MakeArchive({{"FILE_ID.DIZ", "A game\r\n"}}));
  board.WriteFile("up/SAME.ZIP", 300);
  board.WriteFile("other/ELSE.ZIP", 300);  // the same bytes in another area
  Open("up");
  const ArchiveLibrary missing("libnone.so.13");
  AddUploads(program, missing);
  EXPECT_TRUE(program.PromptRowsHeld);
  EXPECT_EQ(Row(24).substr(0, 58), "Added 2 files at the end of the list, 0 with a description");
  EXPECT_EQ(testing::RecordingConsole::TrimRight(Row(25)),
            "archive reader libnone.so.13 is missing; 1 duplicates a file in another area");
  EXPECT_EQ(TrimTrailingBlanks(Line(2)), "GAME.ZIP");
  EXPECT_EQ(TrimTrailingBlanks(Line(3)), "SAME.ZIP");
  EXPECT_TRUE(program.ListChanged);
}

}  // namespace
}  // namespace quaylot
