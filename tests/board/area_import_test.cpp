// SPDX-License-Identifier: MIT
#include "board/area_import.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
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

// The new lines are appended in the list's widths (60 for present files, 79 for free
// text); the lines already there stay byte for byte, however long, where a save would
// have cut them to those widths.
TEST_F(AreaImportTest, AppendsTheNewLinesAndLeavesTheOldOnesAsTheyAre) {
  const std::string long_entry = Entry("OLD.ZIP", "An old description that runs on well past the sixtieth column");
  const std::string long_text = std::string(102, '=');  // a separator: no continuation line
  board_.WriteList("up", {long_entry, long_text});
  const std::string before = board_.Read("up/FILES.BBS");
  const AreaImport result = ImportArea(program_, board_.DirText("up"), false);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.new_lines, (std::vector<std::string>{"NEW.ZIP      New upload", "             | second line"}));
  const std::string saved = board_.Read("up/FILES.BBS");
  EXPECT_EQ(saved.substr(0, before.size()), before);
  EXPECT_EQ(board_.ReadLines("up/FILES.BBS"),
            (std::vector<std::string>{long_entry, long_text, PadRight("NEW.ZIP      New upload", 60),
                                      PadRight("             | second line", 79)}));
  // Again: nothing more to add, and the list stays as it is.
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

// Another program makes the list longer than a list may be while the import runs (it
// holds the list's lock from before the import's load to its append): the file stays
// as that program left it, and the message says why.
TEST_F(AreaImportTest, AListThatGrewMeanwhileIsLeftAsItIs) {
  board_.WriteList("up", {Entry("OLD.ZIP", "Old")});
  const std::string list = board_.Path("up/FILES.BBS");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(list.c_str(), O_RDWR | O_APPEND);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int watch = inotify_init();
    if (fd < 0 || watch < 0 || fcntl(fd, F_SETLKW, &lock) != 0 || inotify_add_watch(watch, list.c_str(), IN_CLOSE_NOWRITE) < 0 ||
        write(ready[1], "x", 1) != 1) {
      _exit(1);
    }
    char event[4096];
    if (read(watch, event, sizeof event) <= 0) _exit(1);  // the import has read the list
    const std::string line = "MORE.ZIP     appended\r\n";
    for (int i = 0; i < 512; ++i) {
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    }
    _exit(0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const AreaImport result = ImportArea(program_, board_.DirText("up"), false);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the list file grew meanwhile; with the new lines it would have more than 512 lines, so it is as it was");
  EXPECT_EQ(board_.ReadLines("up/FILES.BBS").size(), 513u);
}

// A missing list is made from the header file, whose continuation style the new lines
// take: the dry run shows the lines the import then adds, with a header or without.
TEST_F(AreaImportTest, ADryRunOnAMissingListShowsTheLinesTheImportAdds) {
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header);
    if (header) {
      board_.dir().Write("HEADER.TXT", " Uploads\r\n" + Entry("EXAMPLE.ZIP", "An example") + "\r\n                 + its second line\r\n");
      program_.Settings.ListHeaderName = board_.Path("HEADER.TXT");
    }
    const AreaImport dry = ImportArea(program_, board_.DirText("up"), true);
    ASSERT_TRUE(dry.ok);
    ASSERT_FALSE(board_.Exists("up/FILES.BBS"));
    const AreaImport real = ImportArea(program_, board_.DirText("up"), false);
    ASSERT_TRUE(real.ok);
    ASSERT_EQ(real.new_lines.size(), 3u);
    EXPECT_EQ(real.new_lines[1], header ? "                 + second line" : "             | second line");
    EXPECT_EQ(dry.new_lines, real.new_lines);
    ASSERT_TRUE(std::filesystem::remove(board_.Path("up/FILES.BBS")));
  }
}

// An append needs no new name in the directory, so a directory closed to new files
// takes the lines; a read-only list does not, and stays as it was.
TEST_F(AreaImportTest, AListThatCannotBeAddedToStaysAsItWas) {
  board_.WriteList("up", {Entry("OLD.ZIP", "Old")});
  ASSERT_EQ(chmod(board_.Path("up").c_str(), 0555), 0);
  const AreaImport closed = ImportArea(program_, board_.DirText("up"), false);
  chmod(board_.Path("up").c_str(), 0755);
  EXPECT_TRUE(closed.ok) << closed.error;
  EXPECT_EQ(board_.ReadLines("up/FILES.BBS").size(), 3u);

  board_.WriteList("up", {Entry("OLD.ZIP", "Old")});
  const std::string before = board_.Read("up/FILES.BBS");
  ASSERT_EQ(chmod(board_.Path("up/FILES.BBS").c_str(), 0444), 0);
  const AreaImport result = ImportArea(program_, board_.DirText("up"), false);
  chmod(board_.Path("up/FILES.BBS").c_str(), 0644);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the list file could not be added to (access denied); it is as it was");
  EXPECT_EQ(board_.Read("up/FILES.BBS"), before);

  board_.WriteList("up", std::vector<std::string>(513, " x"));
  EXPECT_EQ(ImportArea(program_, board_.DirText("up"), false).error, "the list file has more than 512 lines");
  EXPECT_EQ(ImportArea(program_, board_.DirText("up"), true).error, "the list file has more than 512 lines");
}

}  // namespace
}  // namespace quaylot
