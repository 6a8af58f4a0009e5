// SPDX-License-Identifier: MIT
#include "commands/rename_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_menu_fixture.h"
#include "support/key_text.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::Ext;
using testing::FileMenuTest;

constexpr const char* kSameName = "ABORTING! Cannot rename file to the same name....";
constexpr const char* kInvalidPath = "ABORTING! Invalid file name/path....";


// Each test calls Open itself, after SetUp, so it can still replace the configuration or the list
// before the program reads them.
class RenameTest : public FileMenuTest {
 protected:
  // Brings directory a back to a known state, so the cases of a loop can share it. After a
  // successful rename FOO.ZIP is gone and NEW.ZIP exists; without the removal that file would
  // still be there in the next case.
  void WriteArea() {
    for (const char* name : {"a/FOO.ZIP", "a/NEW.ZIP", "a/OTHER.ZIP", "a/LONG.ZIP", "a/SHRT.ZIP"})
      fs::remove(board.Path(name));
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "the foo file"), Entry("OTHER.ZIP", "another"),
                          Entry("LONG.ZIP", kLongDescription)});
    for (const char* name : {"a/FOO.ZIP", "a/OTHER.ZIP", "a/LONG.ZIP"}) board.WriteFile(name, 10);
  }
  void SetUp() override {
    board.WriteConfig({"a"});
    WriteArea();
  }
  // The substring offset counts from 0 and the console's columns from 1, so offset 34 is column
  // 35, where the label's attribute is checked as well.
  bool RenameLabelShown() const { return Row(25).substr(34, 8) == "<RENAME>"; }

  // Seventy characters, five more than a rewritten line keeps; the digits at the end show exactly
  // where the cut falls.
  const std::string kLongDescription = std::string(60, 'd') + "0123456789";
};

TEST_F(RenameTest, ALineWithoutAPresentFileOnlyShowsTheLabel) {
  // SOUND has to be on here: otherwise the empty tone list after the first call would prove
  // nothing about a line without a file.
  board.WriteConfig({"a"}, "sale", "SOUND\r\n");
  Open("a");
  GoTo(1);
  RenameEntry(program);
  EXPECT_TRUE(RenameLabelShown());
  EXPECT_EQ(console.AttrAt(35, 25), 0x0E);
  // No key was read, so the name field did not open.
  EXPECT_EQ(console.KeysRead(), 0);
  EXPECT_TRUE(console.Tones().empty());
  EXPECT_EQ(program.screen().WindowTop(), 7);
  // The next move draws in the list window as usual.
  CursorDown(program);
  EXPECT_EQ(console.AttrAt(1, 8), 0x70);
  EXPECT_EQ(console.AttrAt(1, 7), 0x03);

  // On a file entry the tone sounds before the field opens.
  console.Key(27);
  RenameEntry(program);
  ASSERT_EQ(console.Tones().size(), 1u);
  EXPECT_EQ(console.Tones()[0], (std::pair<int, int>{1500, 150}));
}

// Three outcomes are told apart: a rename, a refusal with the same-name notice, and a silent
// refusal that leaves the label standing. Both refusals must leave the file, the list line and the
// current line as they were.
TEST_F(RenameTest, TheNewNameDecidesWhatHappens) {
  struct Case {
    const char* what;
    std::string keys;
    const char* file_after;  // the name FOO.ZIP's file has afterwards
    // True when the same-name notice is expected. Esc and the name of another existing file end in
    // that notice too.
    bool notice;
  };
  const std::vector<Case> cases = {
      {"Esc", "\x1b", "FOO.ZIP", true},
      {"Enter on the old name", "\r", "FOO.ZIP", true},
      {"the old name in lower case", "foo.zip\r", "FOO.ZIP", true},
      {"another file's name", "other.zip\r", "FOO.ZIP", true},
      {"blanks over the field", std::string(12, ' ') + "\r", "FOO.ZIP", false},
      {"a name with a separator", "a/b.zip\r", "FOO.ZIP", false},
      // Names that a list line cannot hold as an entry: the line would no longer reach the file.
      {"a hidden name", ".foo.zip\r", "FOO.ZIP", false},
      {"a name that makes the line free text", "-foo.zip\r", "FOO.ZIP", false},
      {"a name that starts with a blank", " foo.zip\r", "FOO.ZIP", false},
      // A control byte in the name: a colour code (Alt-O) or a graphics character below 32.
      {"a colour code", Ext(scan::kRight) + Ext(scan::kRight) + Ext(scan::kAltO) + "\r", "FOO.ZIP", false},
      {"an arrow of graphics set 8", Ext(scan::kAltF1 + 7) + Ext(scan::kF1) + "\r", "FOO.ZIP", false},
      {"a face of graphics set 7", Ext(scan::kRight) + Ext(scan::kAltF1 + 6) + Ext(scan::kF1) + "\r", "FOO.ZIP", false},
      {"a new name", "new.zip\r", "NEW.ZIP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArea();
    Open("a");
    GoTo(2);
    // The waits of earlier cases must go, since the checks below expect exactly one notice and
    // look at waits[0] for its colour.
    console.waits.clear();
    console.Type(c.keys);
    RenameEntry(program);
    EXPECT_EQ(console.PendingKeys(), 0u);
    EXPECT_TRUE(board.Exists(std::string("a/") + c.file_after));
    EXPECT_TRUE(board.Exists("a/OTHER.ZIP"));
    const bool renamed = std::string(c.file_after) != "FOO.ZIP";
    EXPECT_EQ(board.Exists("a/FOO.ZIP"), !renamed);
    if (renamed) {
      // The rewritten line is 13 + 65 = 78 characters long, while an untouched line still has the
      // 126 it was read with, as the other branch checks.
      EXPECT_EQ(Line(2), PadRight("NEW.ZIP", 13) + PadRight("the foo file", 65));
      EXPECT_EQ(SizeText(2), "10         ");
      EXPECT_TRUE(program.ListChanged);
      EXPECT_EQ(program.ListView.Current, 3);
    } else {
      EXPECT_EQ(Line(2), PadRight(Entry("FOO.ZIP", "the foo file"), 126));
      EXPECT_FALSE(program.ListChanged);
      EXPECT_EQ(program.ListView.Current, 2);
    }
    if (c.notice) {
      ASSERT_EQ(console.Notices().size(), 1u);
      // Written over the label, which stands until the rows are cleared.
      EXPECT_EQ(console.Notices()[0], std::string(12, ' ') + kSameName);
      // Twelve blanks come before the notice, so its first letter is in column 13. Its 49
      // characters reach column 61 and so cover the label in columns 35 to 42.
      EXPECT_EQ(console.waits[0].screen.At(13, 25).attr, 0x0C);
      EXPECT_TRUE(PromptRowsBlank());
    } else {
      EXPECT_TRUE(console.Notices().empty());
      EXPECT_EQ(RenameLabelShown(), !renamed);
    }
    // The highlight is back on the current line, the list window selected.
    EXPECT_EQ(console.AttrAt(1, 6 + program.ListView.Current), 0x70);
    EXPECT_EQ(program.screen().WindowTop(), 7);
    EXPECT_EQ(program.screen().CursorRow(), 6 + program.ListView.Current);
  }
}

TEST_F(RenameTest, TheRewrittenLineKeepsSixtyFiveCharactersOfDescription) {
  Open("a");
  GoTo(4);
  // Typing replaces the offered name from its first character, so four letters change LONG to SHRT
  // and the extension stays.
  console.Type("shrt\r");  // over LONG.ZIP: SHRT.ZIP
  RenameEntry(program);
  EXPECT_TRUE(board.Exists("a/SHRT.ZIP"));
  // Of the 70 characters the first 65 remain: the sixty d's and "01234".
  EXPECT_EQ(Line(4), PadRight("SHRT.ZIP", 13) + kLongDescription.substr(0, 65));
}

TEST_F(RenameTest, TheNameIsPaddedToTheDescriptionColumn) {
  board.WriteList("a", {"FOO.ZIP         described from column 17"});
  Open("a");
  // The name with its nine blanks fills columns 1 to 16, so the new name is padded to DescColumn -
  // 1 = 16 instead of the 13 of the other lists.
  ASSERT_EQ(program.DescColumn, 17);
  console.Type("bar\r");
  RenameEntry(program);
  EXPECT_TRUE(board.Exists("a/BAR.ZIP"));
  EXPECT_EQ(Line(1), PadRight("BAR.ZIP", 16) + PadRight("described from column 17", 65));
}

class CopyTest : public FileMenuTest {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "the foo file"), Entry("BAR.ZIP", "the bar file")});
    // The date lies far in the past, so a copy that merely got the current time would fail the
    // comparison of write times.
    board.WriteFile("a/FOO.ZIP", 20000, 1990, 12, 24);
    board.WriteFile("a/BAR.ZIP", 10);
    Open("a");
    GoTo(2);
    list_before = board.Read("a/FILES.BBS");
  }
  // The field opens with the previous target in it, so up to 40 characters are deleted before the
  // new one is typed.
  void TypeTarget(const std::string& text) {
    for (int i = 0; i < 40; ++i) console.Extended(0x53);  // Del
    console.Type(text);
    console.Key(13);
  }
  void ExpectNothingCopied(int current) {
    // The size also shows that the source was not cut short by a copy onto itself.
    EXPECT_EQ(fs::file_size(board.Path("a/FOO.ZIP")), 20000u);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, current);
    EXPECT_EQ(program.screen().WindowTop(), 7);
    EXPECT_EQ(program.screen().CursorRow(), 6 + current);
    EXPECT_EQ(program.screen().TextAttr(), 0x03);
    EXPECT_TRUE(PromptRowsBlank());
  }
  std::string list_before;
};

TEST_F(CopyTest, ACopyToAnotherDirectoryChangesNoList) {
  // Taken before the copy, so the check covers a copy that keeps the source's write time.
  const auto time = fs::last_write_time(board.Path("a/FOO.ZIP"));
  TypeTarget(board.Path("b"));
  CopyEntry(program);
  EXPECT_EQ(board.Read("b/FOO.ZIP"), board.Read("a/FOO.ZIP"));
  EXPECT_EQ(fs::last_write_time(board.Path("b/FOO.ZIP")), time);
  EXPECT_FALSE(board.Exists("b/FILES.BBS"));
  EXPECT_EQ(Line(2).substr(0, 8), "FOO.ZIP ");
  EXPECT_EQ(SizeText(2), "20000      ");
  EXPECT_FALSE(program.ListChanged);
  // The highlight has moved on to BAR.ZIP, which the second copy below therefore takes.
  EXPECT_EQ(program.ListView.Current, 3);
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_TRUE(console.Notices().empty());
  // The screen as it was when the first key was read shows the prompt, with the name padded to 12
  // characters: 5 + 12 + 5 = 22.
  const Screen& asked = console.at_keys.front();
  EXPECT_EQ(asked.RowText(25).substr(0, 22), "Copy FOO.ZIP      to: ");
  EXPECT_EQ(asked.At(1, 25).attr, 0x0E);

  // Esc offers the previous target again.
  console.Key(27);
  CopyEntry(program);
  EXPECT_TRUE(board.Exists("b/BAR.ZIP"));
  EXPECT_TRUE(board.Exists("a/BAR.ZIP"));
  EXPECT_EQ(program.CopyTarget.str(), board.Path("b"));
  EXPECT_EQ(board.Read("a/FILES.BBS"), list_before);
}

TEST_F(CopyTest, NoTargetCopiesNothing) {
  console.Key(27);  // the first Copy offers an empty field
  CopyEntry(program);
  ExpectNothingCopied(2);
  const std::string current = program.CurrentDir.str();
  std::string lower = current;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The current directory counts as no target, whatever its letter case and with either separator
  // at its end; this ends without a notice.
  for (const std::string& target : {lower, current + "\\", lower + "/"}) {
    TypeTarget(target);
    CopyEntry(program);
    ExpectNothingCopied(2);
  }
  EXPECT_TRUE(console.Notices().empty());
}

TEST_F(CopyTest, ACopyThatCannotBeMadeIsReported) {
  // The alias and the "/./" path both lead back to directory a though their text differs from it.
  // Unlike the plain spellings of the current directory, they end in the notice.
  fs::create_directory_symlink(board.Path("a"), board.Path("alias"));
  for (const std::string& target : {board.Path("nowhere"), board.Path("alias"), board.Path("a") + "/./"}) {
    SCOPED_TRACE(target);
    console.waits.clear();
    TypeTarget(target);
    CopyEntry(program);
    ExpectNothingCopied(2);
    ASSERT_EQ(console.Notices().size(), 1u);
    EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + kInvalidPath);
  }
  // A missing target directory is not created.
  EXPECT_FALSE(board.Exists("nowhere"));
}

}  // namespace
}  // namespace quaylot
