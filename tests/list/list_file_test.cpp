// SPDX-License-Identifier: MIT
#include "list/list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_saver.h"
#include "console/memory_console.h"
#include "support/board.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::TestBoard;

// A board with one directory, "area", chosen on the directory menu's first line.
class LoadListTest : public ::testing::Test {
 protected:
  // The store is allocated first because choosing a directory writes a line into it.
  void SetUp() override {
    AllocateLineStore(program);
    board.dir().MakeDir("area");
    program.Settings.ListFileName = "FILES.BBS";
    ChooseDirectory("area");
  }

  // LoadList without a directory argument takes the current line's text up to its first blank. The
  // padding to 40 and the two blanks after it end the path, whatever its length.
  void ChooseDirectory(std::string_view relative) {
    StoreLine(program, PadRight(board.DirText(relative), 40) + "  an area", 1);
    program.ListView.Current = 1;
  }

  // Each load replaces the directory menu's lines, so the choice is made again.
  void Load(std::string_view relative = "area") {
    ChooseDirectory(relative);
    // Cleared so that a true value afterwards can only come from this load.
    program.ListLoaded = false;
    result = LoadList(program);
  }

  // The four readers below take list line numbers, which start at 1, as the side tables' indexes
  // do.
  std::string Line(int n) const { return FetchLine(program, static_cast<std::int16_t>(n)); }
  std::string Size(int n) const { return program.EntryInfo.SizeText[static_cast<std::size_t>(n)].str(); }
  std::string Date(int n) const { return program.EntryInfo.DateText[static_cast<std::size_t>(n)].str(); }
  int NoFile(int n) const { return program.EntryInfo.NoFile[static_cast<std::size_t>(n)]; }

  TestBoard board;
  MemoryConsole console;
  Program program{console};
  ListResult result;
};

// Walks through all 256 byte values, so a mark added to the set fails here as surely as one
// dropped from it.
TEST(NonFileMarkTest, MarksAreExactlyTheFreeTextBytes) {
  const std::vector<int> marks = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 22, 25,
                                  32, 43, 44, 45, 58, 60, 61, 62, 91, 92, 93, 94, 124, 126};
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = std::find(marks.begin(), marks.end(), byte) != marks.end();
    EXPECT_EQ(IsNonFileMark(static_cast<std::uint8_t>(byte)), expected) << "byte " << byte;
  }
  // An empty line has no first byte and counts as free text, yet a line whose first byte is 0 does
  // not.
  EXPECT_TRUE(IsNonFileLine(""));
  EXPECT_TRUE(IsNonFileLine("|continued"));
  EXPECT_FALSE(IsNonFileLine("FOO.ZIP"));
  EXPECT_FALSE(IsNonFileLine(std::string(1, '\0') + "x"));
}

// The size is left-aligned in 11 columns, so 1234 is followed by seven blanks. The date is month,
// day and year, and the line itself is padded to 126.
TEST_F(LoadListTest, PresentEntryGetsSizeDateAndPadding) {
  board.WriteList("area", {Entry("FOO.ZIP", "A fine archive")});
  board.WriteFile("area/FOO.ZIP", 1234, 1991, 3, 5);
  Load();
  ASSERT_TRUE(program.ListLoaded);
  EXPECT_EQ(program.IoStatus, 0);
  EXPECT_EQ(program.CurrentDir.str(), board.DirText("area"));
  EXPECT_EQ(program.ListView.LineCount, 1);
  EXPECT_EQ(Size(1), "1234       ");
  EXPECT_EQ(Date(1), "03/05/1991");
  EXPECT_EQ(NoFile(1), 0);
  EXPECT_EQ(Line(1), PadRight(Entry("FOO.ZIP", "A fine archive"), 126));
}

// The caller shows the status; a load draws nothing and shows nothing, also when it
// makes a missing list.
TEST_F(LoadListTest, ALoadDrawsNothing) {
  board.WriteList("area", {"x"});
  board.dir().MakeDir("empty");
  const std::vector<std::string> before = console.Rows();
  int presents = 0;
  // Counts each time the console presents its screen, which catches a redraw that leaves the rows
  // looking the same.
  console.OnPresent([&] { ++presents; });
  // "area" has a list file and "empty" has none, so the first load of "empty" goes through the
  // making of one; the second then finds it.
  for (const char* area : {"area", "empty"}) {
    // The last key pressed must make no difference to a load.
    for (const std::uint8_t key : {std::uint8_t(13), std::uint8_t('S')}) {
      program.LastKey = key;
      Load(area);
      EXPECT_TRUE(program.ListLoaded) << area;
    }
  }
  EXPECT_EQ(console.Rows(), before);
  EXPECT_EQ(presents, 0);
}

// The directory comes as an argument: the store's lines are not read for it.
TEST_F(LoadListTest, TheDirectoryGivenIsLoadedWhateverTheCurrentLineHolds) {
  board.WriteList("area", {Entry("FOO.ZIP", "A fine archive")});
  board.WriteFile("area/FOO.ZIP", 7);
  // A line that names no directory, so the load can succeed only by using its argument.
  StoreLine(program, "NOT/A/DIRECTORY and more", 1);
  result = LoadList(program, board.DirText("area"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(program.CurrentDir.str(), board.DirText("area"));
  EXPECT_EQ(Size(1), "7          ");
  // The directory menu's load takes the text before the line's first blank, and keeps
  // CurrentDir for a line without one.
  StoreLine(program, "NOBLANK", 1);
  result = LoadList(program);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(program.CurrentDir.str(), board.DirText("area"));
}

TEST_F(LoadListTest, FreeTextAndMissingEntriesAreMarked) {
  board.WriteList("area", {" Header", "-----", "|more", std::string(1, 22) + "\x01" "OFOO.ZIP", "", "GONE.ZIP   x",
                           "FOO.ZIP      here"});
  board.WriteFile("area/FOO.ZIP", 10);
  // Files named exactly like the two free text lines are on the disk, yet the lines stay NON-FILE:
  // the first byte decides before any file is looked for.
  board.WriteFile("area/-----", 10);
  board.WriteFile("area/ Header", 10);
  // Sound changes just the marker of a missing file, which gets a bell byte (7) in front. Code
  // that asks whether an entry is missing should go through IsMissingMarker, which knows both
  // forms.
  for (const bool sound : {false, true}) {
    program.Settings.Sound = sound;
    Load();
    ASSERT_TRUE(program.ListLoaded);
    ASSERT_EQ(program.ListView.LineCount, 7);
    for (int n : {1, 2, 3, 4, 5}) {
      EXPECT_EQ(Size(n), "NON-FILE   ") << n;
      EXPECT_EQ(Date(n), std::string(10, ' ')) << n;
      EXPECT_EQ(NoFile(n), 1) << n;
    }
    EXPECT_EQ(Size(6), sound ? "\x07MISSING   " : "MISSING   ");
    EXPECT_TRUE(IsMissingMarker(Size(6)));
    EXPECT_EQ(Date(6), std::string(10, ' '));
    EXPECT_EQ(NoFile(6), 1);
    EXPECT_EQ(NoFile(7), 0);
  }
  // A coloured line is kept as read; every other line is padded to 126.
  EXPECT_EQ(Line(4), std::string(1, 22) + "\x01" "OFOO.ZIP");
  EXPECT_EQ(Line(5), std::string(126, ' '));
}

// The names differ in case in both directions: lower in the list and upper on the disk, then the
// reverse.
TEST_F(LoadListTest, EntriesMatchTheDiskWithoutRegardToLetterCase) {
  board.WriteList("area", {Entry("foo.zip", "lower in the list"), Entry("BAR.ZIP", "upper in the list")});
  board.WriteFile("area/FOO.ZIP", 3);
  board.WriteFile("area/bar.zip", 4);
  Load();
  EXPECT_EQ(Size(1), "3          ");
  EXPECT_EQ(Size(2), "4          ");
}

// The column where the text starts after the name is taken from the first entry whose file is
// present. Past column 20, or with no present file, it falls back to 14.
TEST_F(LoadListTest, DescriptionColumnComesFromTheFirstPresentFile) {
  struct Case {
    std::string first_present_line;
    int expected;
  };
  // FOO.ZIP fills columns 1 to 7, so 9 blanks put the text at 17, 12 at 20 and 17 at 25, which is
  // over the limit and gives 14. With 8 blanks and no text the line as read has 15 bytes, and the
  // column is 16, just past its end.
  const std::vector<Case> cases = {
      {"FOO.ZIP      text", 14},
      {"FOO.ZIP" + std::string(9, ' ') + "text", 17},   // description from column 17
      {"FOO.ZIP" + std::string(12, ' ') + "text", 20},  // column 20 is the last allowed
      {"FOO.ZIP" + std::string(17, ' ') + "text", 14},  // column 25: too far
      {"FOO.ZIP", 14},
      {"FOO.ZIP" + std::string(8, ' '), 16},  // blanks to the end of the line
  };
  board.WriteFile("area/FOO.ZIP", 1);
  for (const Case& c : cases) {
    // A missing entry before it does not count.
    board.WriteList("area", {"GONE.ZIP" + std::string(10, ' ') + "x", c.first_present_line, "FOO.ZIP  later"});
    Load();
    EXPECT_EQ(program.DescColumn, c.expected) << c.first_present_line;
  }
  board.WriteList("area", {"GONE.ZIP" + std::string(10, ' ') + "x"});
  // An earlier value other than 14, to show that the load resets the column instead of keeping it.
  program.DescColumn = 19;
  Load();
  EXPECT_EQ(program.DescColumn, 14) << "no present file";
}

// A loaded list has at least one line, so an empty file becomes a single blank one and the count
// is 1, not 0.
TEST_F(LoadListTest, EmptyFileLoadsAsOneFreeTextLine) {
  board.dir().Write("area/FILES.BBS", "");
  Load();
  ASSERT_TRUE(program.ListLoaded);
  EXPECT_EQ(program.ListView.LineCount, 1);
  EXPECT_EQ(Line(1), std::string(126, ' '));
  EXPECT_EQ(Size(1), "NON-FILE   ");
}

// The one line of 78 blanks ends in CR LF, so that a line an upload processor appends
// with `>>` stays a line of its own.
TEST_F(LoadListTest, MissingListFileIsCreatedWith78Blanks) {
  Load();
  ASSERT_TRUE(program.ListLoaded);
  EXPECT_EQ(program.IoStatus, 0);
  EXPECT_EQ(board.Read("area/FILES.BBS"), std::string(78, ' ') + "\r\n");
  EXPECT_EQ(program.ListView.LineCount, 1);
  EXPECT_EQ(Size(1), "NON-FILE   ");

  // Plays the part of an upload: the file arrives and its line is added after the blanks, then the
  // list is loaded again.
  board.WriteFile("area/NEW.ZIP", 5);
  board.dir().Write("area/FILES.BBS", board.Read("area/FILES.BBS") + "NEW.ZIP      uploaded\r\n");
  Load();
  ASSERT_EQ(program.ListView.LineCount, 2);
  EXPECT_EQ(TrimTrailingBlanks(Line(2)), "NEW.ZIP      uploaded");
  EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
}

TEST_F(LoadListTest, MissingListFileIsCopiedFromTheHeaderFile) {
  board.dir().Write("header.txt", " Welcome to the files\r\n====\r\n");
  // This file only serves to turn a calendar date into a file time, which is then given to the
  // header file.
  board.WriteFile("stamp", 0, 1994, 7, 9);
  struct stat stamp;
  ASSERT_EQ(stat(board.Path("stamp").c_str(), &stamp), 0);
  // The first time is for access and the second for modification; both get the same value.
  const timespec times[2] = {stamp.st_mtim, stamp.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, board.Path("header.txt").c_str(), times, 0), 0);
  program.Settings.ListHeaderName = board.DirText("header.txt");

  Load();
  ASSERT_TRUE(program.ListLoaded);
  EXPECT_EQ(board.Read("area/FILES.BBS"), " Welcome to the files\r\n====\r\n");
  struct stat copied;
  ASSERT_EQ(stat(board.Path("area/FILES.BBS").c_str(), &copied), 0);
  // The new list file takes over the header file's modification time along with its bytes,
  // compared here in whole seconds.
  EXPECT_EQ(copied.st_mtim.tv_sec, stamp.st_mtim.tv_sec);
  EXPECT_EQ(program.ListView.LineCount, 2);
  EXPECT_EQ(Line(2), PadRight("====", 126));
}

// A header file that cannot be used does not bring back the line of 78 blanks: the list file is
// made with no bytes at all, and the load still succeeds.
TEST_F(LoadListTest, UnreadableHeaderFileGivesAnEmptyListFile) {
  board.dir().Write("readonly.txt", "header\r\n");
  // Mode 0444 still allows reading, so a header without write permission is treated like one that
  // does not exist.
  chmod(board.Path("readonly.txt").c_str(), 0444);
  for (const std::string header : {"NOSUCH.TXT", "readonly.txt"}) {
    // The list made in the pass before has to go, or the second header would never be asked for.
    std::filesystem::remove(board.Path("area/FILES.BBS"));
    program.Settings.ListHeaderName = board.DirText(header);
    Load();
    ASSERT_TRUE(program.ListLoaded) << header;
    EXPECT_TRUE(board.Exists("area/FILES.BBS"));
    EXPECT_EQ(board.Read("area/FILES.BBS"), "") << header;
    EXPECT_EQ(program.ListView.LineCount, 1);
    EXPECT_EQ(Size(1), "NON-FILE   ");
  }
}

// A failed load must leave the list that was there, so the directory menu still works.
class FailedLoadTest : public LoadListTest {
 protected:
  // Puts recognisable values where a load would write. The base setup runs first, since it
  // allocates the store. NoFile gets 7 because a load sets it to 0 or 1, so even a rewritten flag
  // shows.
  void SetUp() override {
    LoadListTest::SetUp();
    StoreLine(program, "kept line two", 2);
    program.ListView.LineCount = 2;
    program.EntryInfo.SizeText[1] = "before";
    program.EntryInfo.NoFile[1] = 7;
    program.DescColumn = 18;
  }
  void ExpectUnchanged(const std::string& dir_line) {
    EXPECT_FALSE(program.ListLoaded);
    EXPECT_EQ(program.ListView.LineCount, 2);
    EXPECT_EQ(Line(1), dir_line);
    EXPECT_EQ(Line(2), "kept line two");
    EXPECT_EQ(Size(1), "before");
    EXPECT_EQ(NoFile(1), 7);
    EXPECT_EQ(program.DescColumn, 18);
  }
};

// Three ways for the open to fail, with their DOS codes: 3 for a path that does not exist, 5 for
// access denied and 4 for too many open files. CurrentDir does change to the directory tried,
// although the load fails.
TEST_F(FailedLoadTest, OpenFailuresLeaveTheStoreAndShowNothing) {
  board.dir().MakeDir("area/FILES.BBS");  // a directory in the list file's place
  // Without write permission on the directory, nothing can be created in it either.
  chmod(board.Path("area").c_str(), 0555);
  struct Case {
    std::string dir;
    std::int16_t status;
  };
  for (const Case& c : std::vector<Case>{{"nosuch", 3}, {"area", 5}}) {
    ChooseDirectory(c.dir);
    const std::string dir_line = Line(1);
    Load(c.dir);
    EXPECT_EQ(program.IoStatus, c.status) << c.dir;
    EXPECT_EQ(program.CurrentDir.str(), board.DirText(c.dir));
    ExpectUnchanged(dir_line);
    EXPECT_EQ(result.failure, ListResult::Failure::kNotOpened) << c.dir;
    EXPECT_EQ(console.ElapsedMs(), 0) << "the caller tells the operator";
  }

  // Too many open files: the next descriptor is over the limit.
  chmod(board.Path("area").c_str(), 0755);
  std::filesystem::remove(board.Path("area/FILES.BBS"));
  board.WriteList("area", {"FOO.ZIP  x"});
  ChooseDirectory("area");
  const std::string dir_line = Line(1);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  // dup returns the lowest free descriptor. Made the soft limit, that number shuts out the next
  // open: if 5 is free, a limit of 5 allows 0 to 4, which are all taken.
  const int next_fd = dup(0);
  close(next_fd);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(next_fd);
  setrlimit(RLIMIT_NOFILE, &low);
  Load();
  // Raised again before the checks, so that nothing after the load runs short of descriptors. The
  // hard limit was never lowered, which is why this is allowed.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(program.IoStatus, 4);
  ExpectUnchanged(dir_line);
}

// An empty directory joined to a file name would give a path in the root, such as /Q123.BBS. Both
// load and save must refuse it with status 3 instead. The number has at most seven digits, so the
// name keeps to eight characters before the dot.
TEST_F(FailedLoadTest, AnEmptyDirectoryHasNoListFileInTheRoot) {
  // A list file name of this run's own, so that a stray one in / is known as ours.
  const std::string name = "Q" + std::to_string(getpid() % 10000000) + ".BBS";
  program.Settings.ListFileName = name;
  // Nothing but blanks, so the text before the first blank is empty.
  const std::string dir_line(40, ' ');
  StoreLine(program, dir_line, 1);
  program.ListView.Current = 1;
  result = LoadList(program);
  EXPECT_EQ(program.CurrentDir.str(), "");
  EXPECT_EQ(result.failure, ListResult::Failure::kNotOpened);
  EXPECT_EQ(program.IoStatus, 3);
  ExpectUnchanged(dir_line);
  // Nor is one written there.
  program.ListChanged = true;
  const ListResult saved = SaveList(program);
  EXPECT_EQ(saved.failure, ListResult::Failure::kNotSaved);
  EXPECT_EQ(saved.status, 3);
  EXPECT_TRUE(program.ListChanged);
  std::error_code error;
  EXPECT_FALSE(std::filesystem::exists("/" + name, error));
  EXPECT_FALSE(board.Exists(name));
  // Tidies up should a file have been made after all; with the error argument, a file that is not
  // there raises no exception.
  std::filesystem::remove("/" + name, error);
}

TEST_F(FailedLoadTest, ListFileThatCannotBeCreatedIsReported) {
  // The list file does not exist and the directory takes no new names, so the making of the file
  // is what fails.
  chmod(board.Path("area").c_str(), 0555);
  const std::string dir_line = Line(1);
  Load();
  EXPECT_EQ(program.IoStatus, 5);
  ExpectUnchanged(dir_line);
  EXPECT_FALSE(board.Exists("area/FILES.BBS"));
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.Notice(), "ABORTING! Cannot create the list file: access denied....");
}

// 513 lines is one more than the store holds. The load refuses the whole list rather than cutting
// it, since a cut list saved later would lose its end.
TEST_F(FailedLoadTest, ListOfMoreThan512LinesIsRefusedAndLeftAlone) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 513; ++i) lines.push_back(Entry("F" + std::to_string(i) + ".ZIP", "entry"));
  board.WriteList("area", lines);
  const std::string before = board.Read("area/FILES.BBS");
  const std::string dir_line = Line(1);

  Load();
  ExpectUnchanged(dir_line);
  EXPECT_EQ(board.Read("area/FILES.BBS"), before);
  EXPECT_EQ(result.Notice(), "ABORTING! The list file has more than 512 lines; not loaded....");

  // Exactly 512 lines load.
  lines.pop_back();
  board.WriteList("area", lines);
  Load();
  EXPECT_TRUE(program.ListLoaded);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.Notice(), "");
  EXPECT_EQ(program.ListView.LineCount, 512);
}

TEST_F(FailedLoadTest, ReadFaultLeavesNoHalfLoadedList) {
  // Reading /proc/self/mem from its start fails with an I/O error after the open worked.
  std::filesystem::create_symlink("/proc/self/mem", board.Path("area/FILES.BBS"));
  const std::string dir_line = Line(1);
  Load();
  // 30 is the DOS code for a read fault. The open had worked by then, so the lines may reach the
  // store only after the whole file has been read.
  EXPECT_EQ(program.IoStatus, 30);
  ExpectUnchanged(dir_line);
  EXPECT_EQ(result.Notice(), "ABORTING! The list file cannot be read: read fault....");
}

// The size column has 11 places. 99,999,999,999 just fits as digits; one byte more is shown as
// 100,000,000,000 / 2^30 = 93.1 GiB. 1 MiB short of 1024 GiB would round to 1024.0 GiB, so it
// moves up to 1.0 TiB.
TEST_F(LoadListTest, SizesPastElevenDigitsAreShownInUnits) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"EDGE.DAT", 99'999'999'999, "99999999999"},  {"TENTHS.DAT", 100'000'000'000, "93.1 GiB   "},
      {"HUNDRED.DAT", 100ull << 30, "100.0 GiB  "}, {"ROUNDS.DAT", (1024ull << 30) - (1ull << 20), "1.0 TiB    "},
      {"HUGE.DAT", 5ull << 40, "5.0 TiB    "},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    board.WriteFile(std::string("area/") + c.name, 0);
    std::filesystem::resize_file(board.Path(std::string("area/") + c.name), c.size);  // sparse
    lines.push_back(Entry(c.name, "big"));
  }
  board.WriteList("area", lines);
  Load();
  ASSERT_TRUE(program.ListLoaded);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Size(static_cast<int>(i + 1)), cases[i].text) << cases[i].name;

  // A size in units is past the directory size's cap on its own.
  board.WriteList("area", {Entry("HUNDRED.DAT", "big")});
  Load();
  SumDirectorySize(program);
  EXPECT_EQ(program.DirectorySize, 2147483647);
}

TEST_F(LoadListTest, SumDirectorySizeAddsOnlySizes) {
  program.ListView.LineCount = 5;
  program.EntryInfo.SizeText[1] = "1000       ";
  program.EntryInfo.SizeText[2] = "234        ";
  program.EntryInfo.SizeText[3] = kMissingWithBell;
  program.EntryInfo.SizeText[4] = kNonFile;
  program.EntryInfo.SizeText[5] = kSold;
  program.EntryInfo.SizeText[6] = "999        ";  // past the count
  program.DirectorySize = 77;
  SumDirectorySize(program);
  EXPECT_EQ(program.DirectorySize, 1234);

  // Totals past the 32-bit range stop at its top instead of turning negative.
  program.EntryInfo.SizeText[1] = "2147483000 ";
  // This size is over the 32-bit range by itself, so the cap has to hold for a single value as
  // well as for the running total.
  program.EntryInfo.SizeText[2] = "99999999999";
  SumDirectorySize(program);
  EXPECT_EQ(program.DirectorySize, 2147483647);
}

}  // namespace
}  // namespace quaylot
