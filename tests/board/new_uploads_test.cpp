// SPDX-License-Identifier: MIT
#include "board/new_uploads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "area_fixture.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "support/archives.h"
#include "text/text.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::MakeArchive;

// The area "up" of a board, its list loaded as the file menu loads it.
class NewUploadsTest : public testing::AreaTest {
 protected:
  void Load() {
    StoreLine(program_, PadRight(board_.DirText("up"), 40), 1);
    program_.ListView.LineCount = 1;
    program_.ListView.Current = 1;
    LoadList(program_);
    ASSERT_TRUE(program_.ListLoaded);
  }
  void Zip(const std::string& name, const std::string& diz) {
    board_.dir().Write("up/" + name, MakeArchive({{"PROGRAM.EXE", "MZ" + name}, {"FILE_ID.DIZ", diz}}));
  }
  // Lines from n on, without the blanks the loader pads them with.
  std::vector<std::string> LinesFrom(int n) const {
    std::vector<std::string> lines;
    for (int i = n; i <= program_.ListView.LineCount; ++i) {
      lines.push_back(TrimTrailingBlanks(FetchLine(program_, static_cast<std::int16_t>(i))));
    }
    return lines;
  }
};

TEST_F(NewUploadsTest, AddsEveryUnlistedFileInNameOrderWithItsDescription) {
  board_.WriteList("up", {" Games", Entry("OLD.ZIP", "Listed before"), "                   + more about OLD.ZIP"});
  board_.WriteFile("up/OLD.ZIP", 10);
  Zip("b.zip", "\x1b[1;32mBest\x1b[0m game\r\nline 2\tend\r\n");
  board_.WriteFile("up/A.TXT", 40);                       // no archive: the name alone
  board_.WriteFile("up/toolongname.zip", 40);             // no list line can hold it
  board_.WriteFile("up/-DASH.ZIP", 40);                   // it would start a free-text line
  board_.WriteFile("up/.hidden", 40);
  Load();
  const UploadReport report = AddUnlistedFiles(program_);
  EXPECT_EQ(LinesFrom(4), (std::vector<std::string>{"A.TXT", "b.zip        Best game",
                                                    "                   + line 2  end"}));
  EXPECT_TRUE(program_.ListChanged);
  ASSERT_EQ(report.added.size(), 2u);
  EXPECT_EQ(report.added[1].name, "b.zip");
  EXPECT_EQ(report.added[1].lines, 2u);
  EXPECT_EQ(report.Described(), 1u);
  EXPECT_EQ(report.not_listable, (std::vector<std::string>{"-DASH.ZIP", "toolongname.zip"}));
  // The new entries are present files; the continuation line is free text.
  EXPECT_EQ(program_.EntryInfo.NoFile[4], 0);
  EXPECT_EQ(program_.EntryInfo.SizeText[4].str(), PadRight("40", 11));
  EXPECT_EQ(program_.EntryInfo.NoFile[5], 0);
  EXPECT_EQ(program_.EntryInfo.NoFile[6], 1);
  // A second time there is nothing left to add.
  EXPECT_TRUE(AddUnlistedFiles(program_).added.empty());
}

// The word on opening a directory counts what N would add, without asking the disk for
// each file: from the load's own read while the store holds what the load put there,
// from a read of its own once the lines have changed.
TEST_F(NewUploadsTest, CountsWhatNWouldAdd) {
  board_.WriteList("up", {Entry("OLD.ZIP", "Listed before"), Entry("old.zip", "The same file again"),
                          Entry("GONE.ZIP", "Not on disk")});
  board_.WriteFile("up/OLD.ZIP", 10);
  board_.WriteFile("up/old.zip", 10);  // another spelling of a listed name
  board_.WriteFile("up/A.TXT", 40);
  board_.WriteFile("up/B.TXT", 40);
  board_.WriteFile("up/files.bbs", 40);  // the list file in another spelling
  board_.WriteFile("up/descript.ion", 40);
  board_.WriteFile("up/toolongname.zip", 40);
  for (const char* unlistable : {"up/WHAT?.ZIP", "up/STAR*.ZIP", "up/A B.ZIP", "up/BACK\\SL.ZIP", "up/TAB\tX.ZIP"}) {
    board_.WriteFile(unlistable, 40);
  }
  board_.WriteFile("up/.hidden", 40);
  board_.dir().MakeDir("up/FOLDER");
  Load();
  EXPECT_EQ(AddableFiles(program_).size(), 2u);
  EXPECT_EQ(CountAddableFiles(program_), 2u);
  // GONE.ZIP's line made to name A.TXT by the operator: one file is left.
  StoreLine(program_, Entry("A.TXT", "Now listed"), 3);
  EXPECT_EQ(AddableFiles(program_).size(), 1u);
  EXPECT_EQ(CountAddableFiles(program_), 1u);
  // The lines loaded again, and one of them dropped from the end of the view.
  Load();
  EXPECT_EQ(CountAddableFiles(program_), 2u);
  program_.ListView.LineCount = 1;  // old.zip's line no longer in the list
  EXPECT_EQ(AddableFiles(program_).size(), 3u);
  EXPECT_EQ(CountAddableFiles(program_), 3u);
}

TEST_F(NewUploadsTest, PlacesTheDescriptionAtTheListsColumnAndInItsContinuationStyle) {
  struct Case {
    std::vector<std::string> list;
    std::string first, continuation;
  };
  const std::vector<Case> cases = {
      // Description column 17 (from the first present file), no continuation line: "| " at 17.
      {{"OLD.ZIP         Old"}, "NEW.ZIP         One", "                | Two"},
      // The first continuation line sets the style, marks and blanks as they stand.
      {{"OLD.ZIP      Old", "                              |  more"}, "NEW.ZIP      One",
       "                              |  Two"},
      {{"OLD.ZIP      Old", "              text right under the description"}, "NEW.ZIP      One",
       "              Two"},
      // A tab, a plus or a bar starts one too, also after colour codes, wherever it stands.
      {{"OLD.ZIP      Old", "\t more"}, "NEW.ZIP      One", "\t Two"},
      {{"OLD.ZIP      Old", "+more"}, "NEW.ZIP      One", "+Two"},
      {{"OLD.ZIP      Old", "\x16\x01\x1e   | more"}, "NEW.ZIP      One", "\x16\x01\x1e   | Two"},
      // A line that follows no entry sets no style, nor does other free text below one.
      {{"  | -----", "OLD.ZIP      Old", "-- section --"}, "NEW.ZIP      One", "             | Two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.back());
    board_.WriteList("up", c.list);
    board_.WriteFile("up/OLD.ZIP", 10);
    Zip("NEW.ZIP", "One\r\nTwo\r\n");
    Load();
    const int before = program_.ListView.LineCount;
    AddUnlistedFiles(program_);
    EXPECT_EQ(LinesFrom(before + 1), (std::vector<std::string>{c.first, c.continuation}));
  }
}

// A present entry is saved 60 characters wide and other lines 79, so a longer
// description line goes on over continuation lines instead of losing its end on Esc.
TEST(UploadLinesTest, SpreadsLongLinesOverWhatTheListKeeps) {
  const std::string words = "A very long description line of the kind some uploaders write, past sixty";
  const std::string coloured = "\x16\x0e" + std::string(100, 'c');
  struct Case {
    std::vector<std::string> description;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"Short"}, {"A.ZIP        Short"}},
      {{words}, {"A.ZIP        A very long description line of the kind some",
                 "    | uploaders write, past sixty"}},
      {{std::string(70, 'a')}, {"A.ZIP        " + std::string(47, 'a'), "    | " + std::string(23, 'a')}},
      {{"x", std::string(90, 'b')}, {"A.ZIP        x", "    | " + std::string(73, 'b'), "    | " + std::string(17, 'b')}},
      {{"Ends in blanks" + std::string(60, ' ')}, {"A.ZIP        Ends in blanks" + std::string(60, ' ')}},
      {{coloured}, {"A.ZIP        " + coloured}},
      {{"first " + std::string(200, 'a')}, {"A.ZIP        first", "    | " + std::string(73, 'a'),
                                            "    | " + std::string(127 - 19 - 73, 'a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(UploadLines("A.ZIP", c.description, 14, "    | "), c.lines);
  }
  // A prefix that leaves no room on a line is not wrapped into.
  const std::string wide(80, ' ');
  EXPECT_EQ(UploadLines("A.ZIP", {"x", "y" + std::string(100, 'z')}, 14, wide).back(), (wide + "y" + std::string(100, 'z')).substr(0, kLineRoom));
}

TEST_F(NewUploadsTest, KeepsTenLinesOf127CharactersThroughASave) {
  std::string diz;
  std::vector<std::string> kept;
  for (int i = 1; i <= 12; ++i) {
    std::string line = "line " + std::to_string(i);
    while (line.size() < 200) line += " word" + std::to_string(line.size());
    diz += line + "\r\n";
    if (i <= 10) kept.push_back(TrimTrailingBlanks(line.substr(0, kLineRoom - (i == 1 ? 13 : 15))));
  }
  board_.WriteList("up", {" Header"});
  Zip("BIG.ZIP", diz);
  Load();
  AddUnlistedFiles(program_);
  ASSERT_TRUE(SaveList(program_).ok());
  // Read back, the saved lines hold every word of the ten lines, cut where 127 cuts them.
  std::string saved;
  for (const std::string& line : board_.ReadLines("up/FILES.BBS")) {
    EXPECT_LE(line.size(), kSavedTextWidth) << line;
    saved += TrimTrailingBlanks(line) + "\n";
  }
  std::string expected = " Header\n";
  for (std::size_t i = 0; i < kept.size(); ++i) expected += (i == 0 ? "BIG.ZIP      " : "             | ") + kept[i] + "\n";
  std::string joined;  // the saved file with each wrap joined back into its line
  for (std::size_t at = 0; at < saved.size();) {
    const std::size_t end = saved.find('\n', at);
    std::string line = saved.substr(at, end - at);
    at = end + 1;
    if (!joined.empty() && line.starts_with("             | ") && !line.substr(15).starts_with("line ")) {
      joined.back() = ' ';
      joined += line.substr(15) + "\n";
    } else {
      joined += line + "\n";
    }
  }
  EXPECT_EQ(joined, expected);
}

TEST_F(NewUploadsTest, AFullListTakesWhatFitsAndCountsTheRest) {
  board_.WriteList("up", std::vector<std::string>(506, " free text"));
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) Zip(name, "1\r\n2\r\n3\r\n4\r\n");
  Load();
  const UploadReport report = AddUnlistedFiles(program_);
  EXPECT_EQ(program_.ListView.LineCount, kMaxLines);
  ASSERT_EQ(report.added.size(), 2u);
  EXPECT_EQ(report.added[0].lines, 4u);
  EXPECT_EQ(report.added[1].lines, 2u);  // what was left of the room
  EXPECT_EQ(report.left_out, std::vector<std::string>{"C.ZIP"});
}

TEST_F(NewUploadsTest, CountsFilesWhoseContentAnotherAreaHas) {
  board_.WriteList("up", {" Header"});
  board_.WriteFile("up/SAME.ZIP", 5000);
  board_.WriteFile("other/ELSE.ZIP", 5000);  // the same bytes under another name
  board_.dir().Write("up/UNIQUE.ZIP", std::string(5000, 'u'));
  board_.dir().Write("up/TWIN.ZIP", std::string(5000, 'u'));  // a copy in this area only
  board_.WriteFile("up/ALONE.ZIP", 300);                        // a size no other area has
  Load();
  const UploadReport report = AddUnlistedFiles(program_);
  ASSERT_EQ(report.added.size(), 4u);
  EXPECT_EQ(report.Duplicates(), 1u);
  EXPECT_EQ(report.added[1].name, "SAME.ZIP");
  EXPECT_EQ(report.added[1].duplicate_of, board_.DirText("other") + "\\ELSE.ZIP");
}

// Listed by its name alone now, an archive would keep no description once the reader
// is installed: without the reader, archives wait (by their bytes, not their names),
// and other files come in as ever. Names only takes every file, looking into none.
TEST_F(NewUploadsTest, WithoutAnArchiveReaderArchivesWaitForIt) {
  board_.WriteList("up", {" Header"});
  Zip("GAME.ZIP", "A game\r\n");
  board_.dir().Write("up/TOOLS.EXE", "MZ" + std::string(3000, '\x90') +
                                         testing::MakeArchive({{"FILE_ID.DIZ", "Tools\r\n"}}));  // self-extracting
  board_.dir().Write("up/FAKE.ZIP", "no archive at all\r\n");
  board_.WriteFile("up/NOTES.TXT", 40);
  const ArchiveLibrary missing("libquaylot-no-such-archive-reader.so.13");
  Load();
  UploadReport report = AddUnlistedFiles(program_, missing);
  EXPECT_EQ(LinesFrom(2), (std::vector<std::string>{"FAKE.ZIP", "NOTES.TXT"}));
  EXPECT_EQ(report.need_reader, (std::vector<std::string>{"GAME.ZIP", "TOOLS.EXE"}));
  EXPECT_EQ(report.reader_missing, "libquaylot-no-such-archive-reader.so.13");
  EXPECT_EQ(report.reader_problem, missing.Problem());
  // They are still unlisted: once the reader is there, they come in described.
  report = AddUnlistedFiles(program_);
  EXPECT_EQ(LinesFrom(4), (std::vector<std::string>{"GAME.ZIP     A game", "TOOLS.EXE    Tools"}));
  EXPECT_TRUE(report.need_reader.empty());

  board_.WriteList("up", {" Header"});
  Load();
  report = AddUnlistedFiles(program_, missing, Descriptions::kNamesOnly);
  EXPECT_EQ(LinesFrom(2), (std::vector<std::string>{"FAKE.ZIP", "GAME.ZIP", "NOTES.TXT", "TOOLS.EXE"}));
  EXPECT_TRUE(report.need_reader.empty());
  EXPECT_EQ(report.reader_missing, "");
  // With the reader there, names only still looks into no archive.
  board_.WriteList("up", {" Header"});
  Load();
  report = AddUnlistedFiles(program_, InstalledArchiveLibrary(), Descriptions::kNamesOnly);
  EXPECT_EQ(LinesFrom(2), (std::vector<std::string>{"FAKE.ZIP", "GAME.ZIP", "NOTES.TXT", "TOOLS.EXE"}));
  EXPECT_EQ(report.Described(), 0u);
}

}  // namespace
}  // namespace quaylot
