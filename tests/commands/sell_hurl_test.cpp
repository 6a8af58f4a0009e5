// SPDX-License-Identifier: MIT
#include "commands/sell_hurl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/erase_clean.h"
#include "commands/rename_copy.h"
#include "file_menu_fixture.h"
#include "support/scoped_limit.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::FileMenuTest;
using testing::RecordingConsole;

// The tests expect 21 blanks before this text, so it starts at column 22, the cell whose colour is
// checked.
constexpr const char* kInvalidPath = "ABORTING! Invalid file name/path....";

// The area list has five lines that tests address by number: 1 is the header, 2 is FOO.ZIP, 3 its
// continuation, 4 is GONE.ZIP, which has no file on disk, and 5 is BAR.ZIP.
class MoveTest : public FileMenuTest {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    WriteArea();
  }
  // Kept apart from SetUp so that looping tests can put FOO.ZIP and its line back after a round
  // has moved them. The expected bytes and time are taken again after each write.
  void WriteArea() {
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "the foo file"), "  foo continued", Entry("GONE.ZIP", "missing"),
                          Entry("BAR.ZIP", "the bar file")});
    // The old date matters: a copy that did not carry the time over would show the time of the
    // test run instead.
    board.WriteFile("a/FOO.ZIP", 1234, 1991, 3, 5);
    board.WriteFile("a/BAR.ZIP", 99);
    foo_bytes = board.Read("a/FOO.ZIP");
    foo_time = fs::last_write_time(board.Path("a/FOO.ZIP"));
  }
  // Types a target over whatever the field holds.
  void TypeTarget(const std::string& text) {
    // The field may open filled with the previous target, which would otherwise mix with the new
    // text.
    for (int i = 0; i < 40; ++i) console.Extended(0x53);  // Del
    console.Type(text);
    console.Key(13);
  }
  void ExpectFooStillHere() {
    EXPECT_EQ(board.Read("a/FOO.ZIP"), foo_bytes);
    EXPECT_EQ(Line(2).substr(0, 8), "FOO.ZIP ");
    EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 2);
  }
  std::string Foo79() const { return PadRight(Entry("FOO.ZIP", "the foo file"), 79); }
  // Taking the larger of the two widths means longer text is returned whole, not cut.
  static std::string PadRight(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
  }
  void ExpectListWindowBack() {
    EXPECT_EQ(program.screen().WindowTop(), 7);
    EXPECT_EQ(program.screen().WindowBottom(), 21);
    EXPECT_EQ(program.screen().CursorRow(), 6 + program.ListView.Current);
  }

  std::string foo_bytes;
  fs::file_time_type foo_time;
};

TEST_F(MoveTest, SellAsksNothingWithoutAPresentFileOrInTheSaleDirectory) {
  Open("a");
  // The header, the continuation line and the entry whose file is missing: none names a file that
  // could be moved.
  for (int n : {1, 3, 4}) {
    GoTo(n);
    SellEntry(program);
    HurlEntry(program);
    CopyEntry(program);
    EXPECT_TRUE(PromptRowsBlank());
  }
  board.WriteList("sale", {Entry("OLD.ZIP", "waiting")});
  board.WriteFile("sale/OLD.ZIP", 10);
  Open("sale");
  // Makes sure the entry counts as present, so the silence of Sell below comes from the directory
  // and not from a missing file.
  ASSERT_EQ(program.EntryInfo.NoFile[1], 0);
  SellEntry(program);
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(console.KeysRead(), 0);
  EXPECT_TRUE(board.Exists("sale/OLD.ZIP"));
}

// The sold line goes to the end of the SALE list, in place of its end mark (Ctrl-Z bytes
// that end it), and on a line of its own when the list stops inside one (as a list
// created empty does).
TEST_F(MoveTest, SellMovesTheFileAndItsLineIntoTheSaleDirectory) {
  struct Case {
    const char* what;
    bool list_exists;
    std::string before;
    std::string kept;
  };
  const std::string header = " SALE\r\n";
  const std::vector<Case> cases = {
      {"no list file", false, "", ""},
      {"a list ending in CR LF", true, header, header},
      {"a list ending in Ctrl-Z", true, header + "\x1a", header},
      {"a list ending in a run of Ctrl-Z", true, header + "\x1a\x1a\x1a", header},
      {"a list ending inside a line", true, std::string(78, ' '), std::string(78, ' ') + "\r\n"},
      {"an end mark inside a line", true, " SALE\x1a", header},
      // A stray mark (lines a Unix tool appended after it are read past it) stays where it
      // is, and so does everything after it.
      {"a stray mark before lines", true, header + "\x1a" + std::string(300, 'G') + "\r\n",
       header + "\x1a" + std::string(300, 'G') + "\r\n"},
      {"a stray mark inside a line", true, " SALE\x1a" + std::string(300, 'G'), " SALE\x1a" + std::string(300, 'G') + "\r\n"},
      {"a stray mark before an end mark", true, header + "\x1aG\r\n\x1a", header + "\x1aG\r\n"},
      {"an empty list", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(board.Path("sale/FILES.BBS"));
    fs::remove(board.Path("sale/FOO.ZIP"));
    if (c.list_exists) board.dir().Write("sale/FILES.BBS", c.before);
    WriteArea();
    Open("a");
    GoTo(2);
    console.Type("Y");
    SellEntry(program);

    EXPECT_FALSE(board.Exists("a/FOO.ZIP"));
    EXPECT_EQ(board.Read("sale/FOO.ZIP"), foo_bytes);
    EXPECT_EQ(fs::last_write_time(board.Path("sale/FOO.ZIP")), foo_time);
    EXPECT_EQ(board.Read("sale/FILES.BBS"), c.kept + Foo79() + "\r\n");
    EXPECT_EQ(Line(2), kRemovedEntry);
    EXPECT_EQ(SizeText(2), "SOLD       ");
    EXPECT_EQ(program.EntryInfo.NoFile[2], 1);
    EXPECT_TRUE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 3);
    EXPECT_TRUE(PromptRowsBlank());
    EXPECT_TRUE(console.Notices().empty());
    ExpectListWindowBack();
    EXPECT_EQ(program.LastKey, ' ');
    const Screen& asked = console.at_keys.back();
    EXPECT_EQ(asked.RowText(25).substr(28, 19), "Sell FOO.ZIP      ?");
    EXPECT_EQ(asked.At(29, 25).attr, 0x0E);

    Leave();
    const std::vector<std::string> saved = board.ReadLines("a/FILES.BBS");
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(TrimTrailingBlanks(saved[1]), "  foo continued");
    // The SALE list opens with the sold file as a present entry.
    Open("sale");
    const std::int16_t last = program.ListView.LineCount;
    EXPECT_EQ(Line(last).substr(0, 8), "FOO.ZIP ");
    EXPECT_EQ(program.EntryInfo.NoFile[last], 0);
  }
}

TEST_F(MoveTest, SellDeclinedChangesNothing) {
  Open("a");
  GoTo(2);
  // N, Enter and Esc all count as a refusal. Nothing changes in a round, so the loop needs no
  // reset.
  for (std::uint8_t key : {std::uint8_t('N'), std::uint8_t(13), std::uint8_t(27)}) {
    console.Key(key);
    SellEntry(program);
    ExpectFooStillHere();
    EXPECT_TRUE(PromptRowsBlank());
    EXPECT_FALSE(board.Exists("sale/FOO.ZIP"));
    EXPECT_FALSE(board.Exists("sale/FILES.BBS"));
    ExpectListWindowBack();
    EXPECT_EQ(program.LastKey, ' ');
  }
}

TEST_F(MoveTest, HurlMovesToTheTypedDirectoryAndEscRepeatsIt) {
  board.WriteList("b", {" Area B"});
  Open("a");
  GoTo(2);
  // Typed with a closing slash, but remembered without it, as the check of HurlTarget below shows.
  TypeTarget(board.Path("b") + "/");
  HurlEntry(program);
  EXPECT_FALSE(board.Exists("a/FOO.ZIP"));
  EXPECT_EQ(board.Read("b/FOO.ZIP"), foo_bytes);
  EXPECT_EQ(board.Read("b/FILES.BBS"), " Area B\r\n" + Foo79() + "\r\n");
  EXPECT_EQ(SizeText(2), "HURLED     ");
  EXPECT_EQ(Line(2), kRemovedEntry);
  EXPECT_EQ(program.HurlTarget.str(), board.Path("b"));
  EXPECT_EQ(program.ListView.Current, 3);
  // The prompt, and the field at column 23 in yellow.
  const Screen& asked = console.at_keys.front();
  // The name is padded to 12 characters: 5 for "Hurl ", 12 for the name and 5 for " to: " make 22,
  // so the input field begins at column 23.
  EXPECT_EQ(asked.RowText(25).substr(0, 22), "Hurl FOO.ZIP      to: ");
  EXPECT_EQ(asked.At(1, 25).attr, 0x0E);
  EXPECT_EQ(asked.CursorColumn(), 23);

  GoTo(5);
  // Esc keeps the offered text, here the directory of the first Hurl, and the move still goes
  // ahead.
  console.Key(27);
  HurlEntry(program);
  EXPECT_FALSE(board.Exists("a/BAR.ZIP"));
  EXPECT_TRUE(board.Exists("b/BAR.ZIP"));
  EXPECT_EQ(console.at_keys.back().RowText(25).substr(22, board.Path("b").size()), board.Path("b"));
  EXPECT_EQ(board.ReadLines("b/FILES.BBS").size(), 3u);
  EXPECT_EQ(program.screen().TextAttr(), 0x03);
  ExpectListWindowBack();
}

TEST_F(MoveTest, HurlToNoTargetMovesNothing) {
  Open("a");
  GoTo(2);
  // The first Hurl offers an empty field: Esc keeps it empty.
  console.Key(27);
  HurlEntry(program);
  ExpectFooStillHere();
  EXPECT_TRUE(PromptRowsBlank());
  const std::string current = program.CurrentDir.str();
  std::string lower = current;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The open directory in lower case or with a closing separator, and a target of blanks, end the
  // command quietly, with no notice. Other spellings of the same directory are reported instead,
  // as the next test shows.
  for (const std::string& target : {lower, current + "\\", current + "/", std::string("   ")}) {
    SCOPED_TRACE(target);
    TypeTarget(target);
    HurlEntry(program);
    ExpectFooStillHere();
    EXPECT_TRUE(PromptRowsBlank());
    ExpectListWindowBack();
  }
  EXPECT_TRUE(console.Notices().empty());
}

// Every copy that cannot be made, including one onto the file itself under another
// spelling of its directory, is reported and leaves the file, the list and the
// target's list as they were.
TEST_F(MoveTest, HurlThatCannotCopyTellsAndKeepsEverything) {
  board.dir().MakeDir("closed");
  // Permission bits do not bind root, so this refusal depends on running as an ordinary user.
  chmod(board.Path("closed").c_str(), 0555);  // takes no new names
  fs::create_directory_symlink(board.Path("a"), board.Path("alias"));
  Open("a");
  GoTo(2);
  // The three middle targets all lead back to the open directory, through a dot, a parent step and
  // a link. Opening such a target for writing would empty the source before it is read.
  const std::vector<std::string> targets = {board.Path("nowhere"), board.Path("a") + "/.", board.Path("b") + "/../a",
                                            board.Path("alias"), board.Path("closed")};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // Forgets the notices of earlier rounds, so that the count of one below belongs to this
    // target.
    console.waits.clear();
    TypeTarget(target);
    HurlEntry(program);
    ExpectFooStillHere();
    ASSERT_EQ(console.Notices().size(), 1u);
    EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + kInvalidPath);
    EXPECT_EQ(console.waits[0].screen.At(22, 25).attr, 0x0C);
    EXPECT_EQ(console.waits[0].ms, 1000);
    // A target that failed is still remembered.
    EXPECT_EQ(program.HurlTarget.str(), target);
    EXPECT_TRUE(PromptRowsBlank());
    ExpectListWindowBack();
  }
  EXPECT_FALSE(board.Exists("nowhere"));
  EXPECT_TRUE(fs::is_empty(board.Path("closed")));
  EXPECT_EQ(board.ReadLines("a/FILES.BBS").size(), 5u);
}

// A SALE directory that is the open directory under another name (a link) would have
// the copy empty the file it reads.
TEST_F(MoveTest, SellIntoTheOpenDirectoryUnderAnotherNameKeepsTheFile) {
  fs::create_directory_symlink(board.Path("a"), board.Path("salelink"));
  // Names the link as the sale directory, in place of the one the other tests use.
  board.WriteConfig({"a"}, "salelink");
  Open("a");
  GoTo(2);
  console.Type("Y");
  SellEntry(program);
  ExpectFooStillHere();
  EXPECT_EQ(board.ReadLines("a/FILES.BBS").size(), 5u);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + kInvalidPath);
}

// Within one file system the Sell is a rename: the file itself goes, whatever the room
// left, with its inode, date and size.
TEST_F(MoveTest, SellOfAFileLargerThanTheFreeSpaceMovesTheFileItself) {
  constexpr std::size_t kHuge = std::size_t{12} << 20;
  testing::OtherFileSystem small(std::uint64_t{16} << 20, testing::OtherFileSystem::Size::kExactly);
  if (!small.ok()) GTEST_SKIP() << small.why_not();
  small.Take(board.Path("a"));
  small.Take(board.Path("sale"));
  board.WriteFile("a/HUGE.ZIP", kHuge, 1990, 1, 2);
  board.WriteList("a", {Entry("HUGE.ZIP", "more than the room left")});
  struct statvfs room {};
  ASSERT_EQ(statvfs(board.Path("sale").c_str(), &room), 0);
  ASSERT_LT(room.f_bavail * room.f_frsize, kHuge) << "a copy would not fit";
  struct stat before {};
  ASSERT_EQ(stat(board.Path("a/HUGE.ZIP").c_str(), &before), 0);

  Open("a");
  console.Type("Y");
  SellEntry(program);

  EXPECT_TRUE(console.Notices().empty());
  EXPECT_FALSE(board.Exists("a/HUGE.ZIP"));
  struct stat after {};
  ASSERT_EQ(stat(board.Path("sale/HUGE.ZIP").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(board.Read("sale/FILES.BBS"), PadRight(Entry("HUGE.ZIP", "more than the room left"), 79) + "\r\n");
  EXPECT_EQ(SizeText(1), "SOLD       ");
}

// Across file systems the Sell is a copy, and a copy cut short keeps the source.
TEST_F(MoveTest, SellOnAFullDiskKeepsTheSource) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
  Open("a");
  GoTo(2);
  console.Type("Y");
  {
    const testing::ScopedLimit limit(RLIMIT_FSIZE, 100);  // FOO.ZIP has 1234 bytes
    SellEntry(program);
  }
  ExpectFooStillHere();
  EXPECT_FALSE(board.Exists("sale/FOO.ZIP")) << "no cut copy under the real name";
  EXPECT_FALSE(board.Exists("sale/FILES.BBS"));
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + kInvalidPath);
}

// A target list that refuses the line, or a source directory that keeps its names,
// leaves the entry as it was and its file where it was (or beside its copy): within one
// file system the renamed file is put back and the target keeps nothing; across file
// systems the copy stays (the target list just did not take its line), or a move whose
// source cannot be deleted is taken back, line and copy.
class MoveFaultTest : public MoveTest {
 protected:
  struct Case {
    const char* what;
    void (*fault)(const testing::TestBoard&);
    const char* renamed_notice;
    const char* copied_notice;
    bool copy_stays;
  };
  void Run(bool across) {
    const std::vector<Case> cases = {
        {"read-only target list", [](const testing::TestBoard& b) { chmod(b.Path("b/FILES.BBS").c_str(), 0444); },
         "ABORTING! Moved back, not added to the target list: access denied....",
         "ABORTING! Copied, but not added to the target list: access denied....", true},
        {"target list on a full disk",
         [](const testing::TestBoard& b) {
           fs::remove(b.Path("b/FILES.BBS"));
           fs::create_symlink("/dev/full", b.Path("b/FILES.BBS"));
         },
         "ABORTING! Moved back, not added to the target list: disk full....",
         "ABORTING! Copied, but not added to the target list: disk full....", true},
        {"read-only source directory", [](const testing::TestBoard& b) { chmod(b.Path("a/.").c_str(), 0555); },
         "ABORTING! The source cannot be moved: access denied....",
         "ABORTING! The source cannot be deleted: access denied; move taken back....", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      chmod(board.Path("a/.").c_str(), 0755);
      fs::remove(board.Path("b/FILES.BBS"));
      fs::remove(board.Path("b/FOO.ZIP"));
      board.WriteList("b", {" Area B"});
      WriteArea();
      struct stat before {};
      ASSERT_EQ(stat(board.Path("a/FOO.ZIP").c_str(), &before), 0);
      Open("a");
      GoTo(2);
      c.fault(board);
      console.waits.clear();
      TypeTarget(board.Path("b"));
      HurlEntry(program);
      chmod(board.Path("a/.").c_str(), 0755);

      ExpectFooStillHere();
      struct stat after {};
      ASSERT_EQ(stat(board.Path("a/FOO.ZIP").c_str(), &after), 0);
      if (!across) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself is back";
      }
      EXPECT_EQ(board.Exists("b/FOO.ZIP"), across && c.copy_stays);
      if (!fs::is_symlink(board.Path("b/FILES.BBS"))) {
        EXPECT_EQ(board.Read("b/FILES.BBS"), " Area B\r\n");
      }
      ASSERT_EQ(console.Notices().size(), 1u);
      EXPECT_EQ(console.Notices()[0], across ? c.copied_notice : c.renamed_notice);
      EXPECT_TRUE(PromptRowsBlank());
      ExpectListWindowBack();
    }
  }
};

TEST_F(MoveFaultTest, WithinOneFileSystem) { Run(false); }

TEST_F(MoveFaultTest, AcrossFileSystems) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
  Run(true);
}

TEST_F(MoveTest, ATargetListThatCannotTakeAnotherLineIsNotCopiedInto) {
  std::vector<std::string> lines;
  // Fills the list to the 512 lines named in the notice. The refusal has to come before the copy,
  // or the file would arrive with no line to describe it.
  for (int i = 0; i < 512; ++i) lines.push_back(" line " + std::to_string(i));
  board.WriteList("sale", lines);
  const std::string list_before = board.Read("sale/FILES.BBS");
  Open("a");
  GoTo(2);
  console.Type("Y");
  SellEntry(program);
  ExpectFooStillHere();
  EXPECT_FALSE(board.Exists("sale/FOO.ZIP"));
  EXPECT_EQ(board.Read("sale/FILES.BBS"), list_before);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! The target list file already has 512 lines....");
}

TEST_F(MoveTest, AnEntryNamedLikeTheListFileNeverReplacesTheTargetList) {
  // The list names itself, and since its file exists the entry counts as present. Moving it would
  // overwrite the list of the target directory.
  board.WriteList("a", {Entry("FILES.BBS", "the list itself")});
  board.WriteList("sale", {" SALE"});
  board.WriteList("b", {" Area B"});
  Open("a");
  ASSERT_EQ(program.EntryInfo.NoFile[1], 0);
  const std::string area_list = board.Read("a/FILES.BBS");
  console.Type("Y");
  SellEntry(program);
  TypeTarget(board.Path("b"));
  HurlEntry(program);
  TypeTarget(board.Path("b"));
  CopyEntry(program);
  EXPECT_EQ(board.Read("sale/FILES.BBS"), " SALE\r\n");
  EXPECT_EQ(board.Read("b/FILES.BBS"), " Area B\r\n");
  EXPECT_EQ(board.Read("a/FILES.BBS"), area_list);
  // One refusal for each of the three commands.
  EXPECT_EQ(console.Notices().size(), 3u);
  EXPECT_FALSE(program.ListChanged);
}

// A name that runs on past the 12-column field: the loader matched the file of the field,
// so that file (the one the panel shows) is the one that moves, never its longer cousin.
TEST_F(MoveTest, TheFileThatMovesIsTheOneTheLineWasMatchedTo) {
  struct Case {
    const char* what;
    void (*command)(Program&);
    const char* target;  // the directory the file ends up in
  };
  for (const Case& c : {Case{"sell", &SellEntry, "sale"}, Case{"hurl", &HurlEntry, "b"}, Case{"copy", &CopyEntry, "b"}}) {
    SCOPED_TRACE(c.what);
    // LONGFILENAME is exactly 12 characters and fills the name field, so ".ZIP" falls outside it.
    // The two files differ in size, 5 and 7 bytes, which shows which one was matched and which one
    // moved.
    board.WriteList("a", {"LONGFILENAME.ZIP a name past the field"});
    board.WriteFile("a/LONGFILENAME", 5);
    board.WriteFile("a/LONGFILENAME.ZIP", 7);
    Open("a");
    ASSERT_EQ(SizeText(1), "5          ");
    // Sell asks a yes or no question, while Hurl and Copy ask for a directory.
    if (c.command == &SellEntry) {
      console.Type("Y");
    } else {
      TypeTarget(board.Path(c.target));
    }
    c.command(program);
    EXPECT_EQ(board.Read(std::string(c.target) + "/LONGFILENAME").size(), 5u);
    EXPECT_FALSE(board.Exists(std::string(c.target) + "/LONGFILENAME.ZIP"));
    EXPECT_EQ(board.Read("a/LONGFILENAME.ZIP").size(), 7u);
    EXPECT_EQ(program.EntryName.str(), "LONGFILENAME");
    // Hurl and Copy share a target, so the file must go before the next round or it could pass for
    // that round's result.
    fs::remove(board.Path(std::string(c.target) + "/LONGFILENAME"));
  }
}

// A line changed in memory to a name with a path in it reaches nothing outside the
// directory, whichever command is given.
TEST_F(MoveTest, AnEntryNameNeverLeavesItsDirectory) {
  // One file in the parent directory and one in a neighbouring directory, the two places the names
  // below try to reach.
  board.WriteFile("outside.zip", 10);
  board.WriteFile("b/inside.zip", 10);
  Open("a");
  struct Case {
    const char* what;
    void (*command)(Program&);
    // Empty for Hurl and Copy, whose answer is a typed directory. For Rename, Enter accepts the
    // name as offered.
    const char* keys;
  };
  const std::vector<Case> cases = {{"erase", &EraseEntry, "Y"},
                                   {"sell", &SellEntry, "Y"},
                                   {"hurl", &HurlEntry, ""},
                                   {"copy", &CopyEntry, ""},
                                   {"rename", &RenameEntry, "\r"}};
  for (const char* name : {"../outside.zip", "..\\outside.zip", "../b/inside.zip", "*.zip"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + name);
      StoreLine(program, Entry(name, "tampered"), 2);
      // Marks the altered line as present. Otherwise a command could stop at the missing file and
      // never get as far as the name.
      program.EntryInfo.NoFile[2] = 0;
      GoTo(2);
      if (c.command == &HurlEntry || c.command == &CopyEntry) {
        TypeTarget(board.Path("sale"));
      } else {
        console.Type(c.keys);
      }
      c.command(program);
      EXPECT_TRUE(board.Exists("outside.zip"));
      EXPECT_TRUE(board.Exists("b/inside.zip"));
      EXPECT_TRUE(board.Exists("a/FOO.ZIP"));
      EXPECT_FALSE(board.Exists("sale/outside.zip"));
      EXPECT_FALSE(board.Exists("sale/inside.zip"));
      EXPECT_FALSE(board.Exists("sale/FILES.BBS"));
      // The queued answer must be used up in each round, or it would be taken as the answer to the
      // next command's prompt.
      EXPECT_EQ(console.PendingKeys(), 0u);
    }
  }
}

}  // namespace
}  // namespace quaylot
