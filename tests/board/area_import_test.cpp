#include "board/area_import.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "support/archives.h"
#include "text/text.h"

namespace quaylot {
namespace {

using testing::Entry;

class AreaImportTest : public testing::AreaTest {
 protected:
  AreaImportTest() {
    board_.WriteFile("up/OLD.ZIP", 10);
    board_.dir().Write("up/NEW.ZIP", testing::MakeArchive({{"FILE_ID.DIZ", "New upload\r\nsecond line\r\n"}}));
  }
};

TEST_F(AreaImportTest, AppendsTheNewLinesAndSavesAsTheFileMenuDoes) {
  board_.WriteList("up", {Entry("OLD.ZIP", "Old")});
  const AreaImport result = ImportArea(program_, board_.DirText("up"), false);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.new_lines, (std::vector<std::string>{"NEW.ZIP      New upload", "             | second line"}));
  // Saved in the list's widths: 60 for present files, 79 for free text.
  EXPECT_EQ(board_.ReadLines("up/FILES.BBS"),
            (std::vector<std::string>{PadRight(Entry("OLD.ZIP", "Old"), 60), PadRight("NEW.ZIP      New upload", 60),
                                      PadRight("             | second line", 79)}));
  // Again: nothing more to add, and the list stays as it is.
  const std::string saved = board_.Read("up/FILES.BBS");
  EXPECT_TRUE(ImportArea(program_, board_.DirText("up"), false).report.added.empty());
  EXPECT_EQ(board_.Read("up/FILES.BBS"), saved);
}

TEST_F(AreaImportTest, ADryRunWritesNothingNotEvenAMissingList) {
  const AreaImport result = ImportArea(program_, board_.DirText("up"), true);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.report.added.size(), 2u);
  EXPECT_FALSE(board_.Exists("up/FILES.BBS"));
  // The real run makes the list as opening the area would.
  ASSERT_TRUE(ImportArea(program_, board_.DirText("up"), false).ok);
  EXPECT_EQ(board_.ReadLines("up/FILES.BBS").size(), 4u);  // the line of 78 blanks and three new ones
}

TEST_F(AreaImportTest, AListThatCannotBeSavedStaysAsItWas) {
  board_.WriteList("up", {Entry("OLD.ZIP", "Old")});
  const std::string before = board_.Read("up/FILES.BBS");
  ASSERT_EQ(chmod(board_.Path("up").c_str(), 0555), 0);  // no new names, so no atomic save
  const AreaImport result = ImportArea(program_, board_.DirText("up"), false);
  chmod(board_.Path("up").c_str(), 0755);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the list file could not be saved (access denied); it is as it was");
  EXPECT_EQ(board_.Read("up/FILES.BBS"), before);

  board_.WriteList("up", std::vector<std::string>(513, " x"));
  EXPECT_EQ(ImportArea(program_, board_.DirText("up"), false).error, "the list file has more than 512 lines");
  EXPECT_EQ(ImportArea(program_, board_.DirText("up"), true).error, "the list file has more than 512 lines");
}

}  // namespace
}  // namespace quaylot
