// SPDX-License-Identifier: MIT
#include "list/list_saver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "console/memory_console.h"
#include "support/board.h"
#include "support/own_mount.h"

namespace quaylot {
namespace {

using testing::TestBoard;

// One line for Fill to put in the store. For a line that is not coloured, no_file picks the saved
// width: 60 columns when 0, 79 otherwise.
struct StoredLine {
  std::string text;
  std::uint8_t no_file;
};

class SaveListTest : public ::testing::Test {
 protected:
  // These tests save without loading a list first, so the directory and file name that lead to
  // area/FILES.BBS are set by hand.
  void SetUp() override {
    AllocateLineStore(program);
    board.dir().MakeDir("area");
    program.Settings.ListFileName = "FILES.BBS";
    program.CurrentDir = board.DirText("area");
  }

  void Fill(const std::vector<StoredLine>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      StoreLine(program, lines[i].text, static_cast<std::int16_t>(i + 1));
      program.EntryInfo.NoFile[i + 1] = lines[i].no_file;
    }
    program.ListView.LineCount = static_cast<std::int16_t>(lines.size());
  }

  void Save() {
    // Set before each save, so that a false afterwards can only come from SaveList, and a true
    // means the changes are still marked as unsaved.
    program.ListChanged = true;
    result = SaveList(program);
  }

  TestBoard board;
  MemoryConsole console;
  // Holds on to the console declared above; members are built in order of declaration, so the
  // console has to stay before it.
  Program program{console};
  ListResult result;
};

TEST_F(SaveListTest, LinesAreWrittenInTheirWidths) {
  const std::string coloured = std::string(1, 22) + "\x01\x10\x8e" "NEW" + std::string(40, ' ');
  // 125 bytes, 122 without the trailing blanks: well past 79, which shows that a coloured line
  // loses its blanks but is not cut to a width.
  const std::string long_coloured = std::string(1, 22) + "\x02" + std::string(120, 'c') + "   ";
  const std::string present = PadRight("FOO.ZIP      twenty chars", 126);
  // 12 + 113 = 125 characters, of which a save keeps the first 60: the name field and 48 of the
  // w's.
  const std::string wide = "BAR.ZIP      " + std::string(113, 'w');
  const std::vector<StoredLine> lines = {
      {present, 0},                                  // present entry: 60
      {PadRight("short", 126), 1},                   // free text: 79
      {PadRight("GONE.ZIP     missing", 126), 1},    // missing entry: 79
      {wide, 0},                                     // text past column 60 goes
      {coloured, 0},                                 // coloured: trailing blanks go
      {long_coloured, 1},                            // ... whatever its length
      {kRemovedEntry, 1},                            // placeholder: dropped
      {"---" + std::string(75, ' '), 1},             // one blank short: kept
      {"tiny", 0},                                   // a line shorter than its width
  };
  Fill(lines);
  Save();
  EXPECT_FALSE(program.ListChanged);
  // Eight lines from nine stored: the placeholder leaves no trace, not even an empty line.
  EXPECT_EQ(board.ReadLines("area/FILES.BBS"),
            (std::vector<std::string>{present.substr(0, 60), PadRight("short", 79),
                                      PadRight("GONE.ZIP     missing", 79), wide.substr(0, 60),
                                      std::string(1, 22) + "\x01\x10\x8e" "NEW",
                                      std::string(1, 22) + "\x02" + std::string(120, 'c'),
                                      "---" + std::string(75, ' '), "tiny"}));
  EXPECT_TRUE(result.ok());
  // The store keeps its lines, placeholders included.
  EXPECT_EQ(FetchLine(program, 7), kRemovedEntry);
  EXPECT_EQ(program.ListView.LineCount, 9);
}

TEST_F(SaveListTest, EmptyListWritesAnEmptyFile) {
  // With old contents in place, an empty file afterwards proves that the save really replaced them
  // rather than skipping a list without lines.
  board.dir().Write("area/FILES.BBS", "old contents\r\n");
  Fill({});
  Save();
  EXPECT_FALSE(program.ListChanged);
  EXPECT_TRUE(board.Exists("area/FILES.BBS"));
  EXPECT_EQ(board.Read("area/FILES.BBS"), "");
}

TEST_F(SaveListTest, OnlyPlaceholdersLeaveAnEmptyFile) {
  // Unlike the empty list, LineCount is 2 here, yet nothing may be written, not even a line end.
  Fill({{kRemovedEntry, 1}, {kRemovedEntry, 1}});
  Save();
  EXPECT_EQ(board.Read("area/FILES.BBS"), "");
}

// A save that fails says why, keeps the changes marked and the old file whole.
TEST_F(SaveListTest, FailedSavesKeepTheOldFile) {
  const std::string old_file = "OLD.ZIP      the list as it was\r\n";
  struct Case {
    std::string name;
    std::function<void()> fault;
    std::function<void()> undo;
    std::string reason;
  };
  // Kept so that undo can put the limit back. Only the soft limit is lowered below, since a
  // process without privileges could not raise a lowered hard limit again.
  rlimit saved_limit{};
  getrlimit(RLIMIT_FSIZE, &saved_limit);
  // By default this signal ends the process when a write passes the file-size limit. Ignored, it
  // lets the write fail with an error that SaveList can report.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<Case> cases = {
      {"read-only file", [&] { chmod(board.Path("area/FILES.BBS").c_str(), 0444); },
       [&] { chmod(board.Path("area/FILES.BBS").c_str(), 0644); }, "access denied"},
      // No place for the copy that a write in place keeps while it runs: a crash could
      // leave the list cut, so nothing is written.
      {"no state directory", [&] { setenv("XDG_STATE_HOME", board.Path("area/FILES.BBS/state").c_str(), 1); },
       [&] { unsetenv("XDG_STATE_HOME"); }, "path not found"},
      {"write cut short",
       [&] {
         rlimit small = saved_limit;
         // The new list takes 60 + 2 and 79 + 2 bytes, 143 with its line ends, so a limit of 100
         // falls inside its second line.
         small.rlim_cur = 100;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] { setrlimit(RLIMIT_FSIZE, &saved_limit); }, "file too large"},
  };
  // Filled once for all rows: a failed save must leave the store as it is, ready for the next
  // attempt.
  Fill({{PadRight("NEW.ZIP      the new list", 126), 0}, {PadRight(" free text", 126), 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.dir().Write("area/FILES.BBS", old_file);
    program.screen().Window(1, 7, 80, 21);
    program.screen().GotoXY(1, 4);
    program.screen().SetTextAttr(0x70);

    c.fault();
    Save();
    // Undone before the checks, so that neither they nor the next row's write of the old file run
    // under the fault.
    c.undo();

    EXPECT_TRUE(program.ListChanged);
    EXPECT_EQ(board.Read("area/FILES.BBS"), old_file);
    EXPECT_EQ(result.failure, ListResult::Failure::kNotSaved);
    EXPECT_EQ(result.Notice(), "ABORTING! List file not saved: " + c.reason + "....");
    // No half-written file is left beside the list.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board.Path("area")), {}), 1);
    // The screen is the caller's: window, cursor and colour untouched.
    EXPECT_EQ(console.ElapsedMs(), 0);
    EXPECT_EQ(program.screen().WindowTop(), 7);
    // The cursor was put on row 4 of a window that starts at screen row 7, and 7 + 4 - 1 = 10.
    EXPECT_EQ(program.screen().CursorRow(), 10);
    EXPECT_EQ(program.screen().TextAttr(), 0x70);
  }
  // Signal handling belongs to the whole process, so it is put back for the tests that run after
  // this one.
  std::signal(SIGXFSZ, SIG_DFL);
}

// A list on a file system mounted read-only is not "access denied": the operator is
// told the cause, and the file stays as it was.
TEST_F(SaveListTest, AReadOnlyFileSystemIsNamed) {
  const std::string old_file = "OLD.ZIP      the list as it was\r\n";
  board.dir().Write("area/FILES.BBS", old_file);
  Fill({{PadRight("NEW.ZIP      the new list", 126), 0}});
  std::string why;
  const std::optional<std::string> notice = testing::InReadOnlyMount(
      board.Path("area"),
      [&] {
        // Saves inside the mount and folds both outcomes into one string: had ListChanged been
        // cleared, the added suffix would make the comparison below fail.
        Save();
        return result.Notice() + (program.ListChanged ? "" : " (changes dropped)");
      },
      why);
  // No notice means the mount could not be set up here, which says nothing about the saver, so the
  // test is skipped with the reason.
  if (!notice) GTEST_SKIP() << why;
  EXPECT_EQ(*notice, "ABORTING! List file not saved: read-only file system....");
  EXPECT_EQ(board.Read("area/FILES.BBS"), old_file);
}

TEST_F(SaveListTest, FullDiskAndMissingDirectoryAreReported) {
  Fill({{PadRight("NEW.ZIP      the new list", 126), 0}});
  // Writes to /dev/full fail with "no space left on device", which gives a full disk without
  // filling one.
  std::filesystem::create_symlink("/dev/full", board.Path("area/FILES.BBS"));
  Save();
  EXPECT_TRUE(program.ListChanged);
  // A save that renamed a new file over the name would have replaced the link.
  EXPECT_TRUE(std::filesystem::is_symlink(board.Path("area/FILES.BBS")));
  EXPECT_EQ(result.Notice(), "ABORTING! List file not saved: disk full....");

  program.CurrentDir = board.DirText("gone");
  Save();
  EXPECT_TRUE(program.ListChanged);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.Notice(), "ABORTING! List file not saved: path not found....");
}

TEST_F(SaveListTest, ListBehindASymbolicLinkIsSavedThroughIt) {
  board.dir().MakeDir("real");
  board.dir().Write("real/list.txt", "old\r\n");
  std::filesystem::create_symlink(board.Path("real/list.txt"), board.Path("area/FILES.BBS"));
  Fill({{PadRight(" new", 126), 1}});
  Save();
  EXPECT_FALSE(program.ListChanged);
  EXPECT_TRUE(std::filesystem::is_symlink(board.Path("area/FILES.BBS")));
  // Read through the link's target: the new line has to land in the real file, at the 79 columns
  // of a line that names no file.
  EXPECT_EQ(board.Read("real/list.txt"), PadRight(" new", 79) + "\r\n");
}

}  // namespace
}  // namespace quaylot
