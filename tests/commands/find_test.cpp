// SPDX-License-Identifier: MIT
#include "commands/find.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "text/text.h"
#include "commands/list_search.h"
#include "file_menu_fixture.h"
#include "platform/files.h"

namespace quaylot {
namespace {

using testing::Entry;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
// Kept as a string of its own and joined at run time: written into one literal as
// "AB\x16\x01\x1eCD", the last hex escape would swallow the C and D after it.
const std::string kColour = "\x16\x01\x1e";  // yellow on blue

// Runs FindInList on an open list. The prompt is read inside that call, so a test queues its keys
// on the console first and then looks at the program's state, the screen and the recorded waits.
class FindTest : public testing::FileMenuTest {
 protected:
  // Rewrites the board and opens it anew, so it can be called repeatedly within one test. An
  // ASSERT that fails in Open returns from Open only; the test itself goes on.
  void OpenList(const std::vector<std::string>& lines) {
    board.WriteConfig({"a"});
    board.WriteList("a", lines);
    Open("a");
  }
  // F with `text` typed over an empty field, then Enter.
  void FindTyped(const std::string& text) {
    // The prompt offers the last text for editing, so it is emptied here to keep an earlier search
    // out of the typed one.
    program.SearchText = "";
    console.Type(text);
    console.Key(kEnter);
    FindInList(program);
  }
  // Esc at the prompt seeks the last text again, which is why SearchText is left alone here; the
  // search goes on below the present highlight.
  void FindAgain() {
    console.Key(kEsc);
    FindInList(program);
  }
  // The leading blank matters: such a line can never match, so only lines a test puts in place of
  // these can be hits.
  std::vector<std::string> Numbered(int count) const {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(" line " + std::to_string(n));
    return lines;
  }
};

// `start` and `found` are line numbers counted from 1: where the highlight stands before the
// search and where it must stand after it.
struct MatchCase {
  const char* name;
  std::vector<std::string> lines;
  int start;
  std::string typed;
  int found;  // 0: "No match found!"
};

TEST_F(FindTest, MatchingRule) {
  const std::vector<MatchCase> cases = {
      {"letters in any case", {" head", "a", "b", Entry("X.ZIP", "Zip archive")}, 1, "zip", 4},
      {"upper case typed", {" head", Entry("X.ARC", "made with zip")}, 1, "ZIP", 2},
      {"a line beginning with a blank never matches", {" head", " zip continuation", "-- zip --"}, 1, "zip", 3},
      {"only a blank line holds it", {" head", " zip continuation", "nothing"}, 1, "zip", 0},
      {"other free text matches", {" head", "|ZIP corner|"}, 1, "zip", 2},
      {"colour bytes split a word", {" head", "AB" + kColour + "CD", "ABCD here"}, 1, "abcd", 3},
      {"colour bytes are text", {" head", "AB" + kColour + "CD"}, 1, "cd", 2},
      {"the current line is no result", {" head", "zip one", "b", "zip two"}, 2, "zip", 4},
      {"nothing above the cursor", {"zip one", "b", "c"}, 2, "zip", 0},
      {"the last line itself is no result", {" head", "b", "zip last"}, 3, "zip", 0},
      {"the last line is found from above", {" head", "b", "zip last"}, 2, "zip", 3},
      {"digits and signs", {" head", Entry("V1-2.ZIP", "release 1.2")}, 1, "1.2", 2},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one console, and Notices() is built from its waits; without this a notice of
    // an earlier case would be counted again.
    console.waits.clear();
    OpenList(c.lines);
    GoTo(c.start);
    FindTyped(c.typed);
    // The text is stored in upper case, hit or no hit.
    EXPECT_EQ(program.SearchText.str(), UpperCase(c.typed));
    if (c.found == 0) {
      // A failed search leaves the highlight where it was.
      EXPECT_EQ(program.ListView.Current, c.start);
      ASSERT_EQ(console.Notices().size(), 1u);
      EXPECT_EQ(console.Notices()[0], "No match found!");
    } else {
      EXPECT_EQ(program.ListView.Current, c.found);
      EXPECT_TRUE(console.Notices().empty());
      EXPECT_EQ(console.AttrAt(1, 6 + c.found - program.ListView.Top + 1), 0x70);
    }
    EXPECT_TRUE(PromptRowsBlank());
    // The prompt works in a window of its own, so the list's window, starting at row 7, must be
    // back when the search returns.
    EXPECT_EQ(program.screen().WindowTop(), 7);
    EXPECT_FALSE(program.ListChanged);
    ReleaseLineStore(program);
  }
}

TEST_F(FindTest, PromptShowsTheTextAndWhatIsSought) {
  OpenList({" head", "b", "zip"});
  // Set directly, as an earlier search would have left it.
  program.SearchText = "ZIP";
  console.Key(kEnter);
  FindInList(program);
  // The prompt offered the last text; Enter kept it, and the search said what it sought.
  const Screen& asked = console.at_keys.back();
  // `asked` refers into at_keys, which the second search below may reallocate, so it is used only
  // before that call. The label takes 15 columns, so the field starts at column 16, in a colour of
  // its own.
  EXPECT_EQ(asked.RowText(25).substr(0, 18), "Search string: ZIP");
  EXPECT_EQ(asked.At(1, 25).attr, 0x0E);
  EXPECT_EQ(asked.At(16, 25).attr, 0x03);
  EXPECT_EQ(program.ListView.Current, 3);
  EXPECT_EQ(program.SearchText.str(), "ZIP");
  // With no hit, the wait shows the search line replaced by the notice.
  console.Key(kEnter);
  FindInList(program);
  EXPECT_EQ(console.Notices().back(), "No match found!");
}

struct PlacementCase {
  int lines;
  int hit;
  int top;
};

// A hit goes to the top row unless that would leave rows empty below the last line. With 15 rows,
// Top is the smaller of the hit and lines - 14, but at least 1: of 100 lines, hit 85 gives 85 and
// hit 95 gives 86; of 16 lines, hit 3 gives 2; 15 lines or fewer always give 1.
TEST_F(FindTest, WindowPlacementOfAHit) {
  const std::vector<PlacementCase> cases = {
      {100, 2, 2}, {100, 40, 40}, {100, 85, 85}, {100, 86, 86}, {100, 95, 86}, {100, 100, 86},
      {10, 2, 1},  {10, 7, 1},    {10, 10, 1},   {15, 14, 1},   {16, 3, 2},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE("hit " + std::to_string(c.hit) + " of " + std::to_string(c.lines));
    std::vector<std::string> lines = Numbered(c.lines);
    // Begins with a letter, unlike the numbered lines, so it is the only line that can match.
    lines[static_cast<std::size_t>(c.hit - 1)] = "target " + std::to_string(c.hit);
    OpenList(lines);
    FindTyped("TARGET");
    const ListViewRecord& view = program.ListView;
    EXPECT_EQ(view.Current, c.hit);
    EXPECT_EQ(view.Top, c.top);
    EXPECT_EQ(view.PageLines, std::min(15, c.lines));
    EXPECT_EQ(view.Bottom, c.top + view.PageLines - 1);
    // The whole file screen was drawn again with the hit highlighted on its row.
    const int row = 6 + c.hit - c.top + 1;
    EXPECT_EQ(console.Text(row, 1, 11), PadRight("target " + std::to_string(c.hit), 11));
    EXPECT_EQ(console.AttrAt(1, row), 0x70);
    EXPECT_EQ(console.Text(7, 1, 12),
              PadRight(c.top == c.hit ? "target " + std::to_string(c.hit) : " line " + std::to_string(c.top), 12));
    // Row 22 shows the current line's number, padded to three columns so that a digit left over
    // from a longer number fails the check.
    EXPECT_EQ(console.Text(22, 75, 77), PadRight(std::to_string(c.hit), 3));
    ReleaseLineStore(program);
  }
}

TEST_F(FindTest, FThenEscFindsTheNextLine) {
  std::vector<std::string> lines = Numbered(30);
  for (int n : {4, 9, 25}) lines[static_cast<std::size_t>(n - 1)] = Entry("F" + std::to_string(n) + ".ZIP", "zip");
  OpenList(lines);
  FindTyped("zip");
  EXPECT_EQ(program.ListView.Current, 4);
  for (int next : {9, 25}) {
    FindAgain();
    EXPECT_EQ(program.ListView.Current, next);
    EXPECT_EQ(program.SearchText.str(), "ZIP");
  }
  FindAgain();
  EXPECT_EQ(program.ListView.Current, 25);
  EXPECT_EQ(console.Notices().back(), "No match found!");
}

TEST_F(FindTest, EmptyFieldSeeksNothingAndForgetsTheText) {
  OpenList({" head", "zip", "b"});
  program.SearchText = "ZIP";
  // One Del for each letter of the offered ZIP.
  for (int i = 0; i < 3; ++i) console.Extended(scan::kDel);
  console.Key(kEnter);
  FindInList(program);
  EXPECT_EQ(program.SearchText.str(), "");
  EXPECT_EQ(program.ListView.Current, 1);
  // Not even "No match found!" is shown, since no search took place.
  EXPECT_TRUE(console.waits.empty());
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(program.screen().WindowTop(), 7);
}

// The last five of the 45 characters are dropped, and Enter still ends the field.
TEST_F(FindTest, SearchTextTakesFortyCharacters) {
  OpenList({" head", "b"});
  console.Type(std::string(45, 'x'));
  console.Key(kEnter);
  FindInList(program);
  EXPECT_EQ(program.SearchText.str(), std::string(40, 'X'));
}

// The directory menu over a board of five directories (four ACTIVE and the SALE one).
class FindInDirectoriesTest : public testing::FileMenuTest {
 protected:
  // ReadSettings fills the list view with the directories, one line each, so directory n is line n
  // and is drawn on row 6 + n: d1 on row 7, the SALE directory on row 11. The menu is drawn here
  // because the tests check its highlight.
  void SetUp() override {
    board.WriteConfig({"d1", "d2", "d3", "d4"}, "sale");
    ReadSettings(program);
    ASSERT_FALSE(program.Fatal);
    ASSERT_EQ(program.ListView.LineCount, 5);
    program.MenuState = Menu::kDirectories;
    DrawDirectoryScreen(program);
    DrawTitleBox(program);
  }
  // These lines begin with a name, not a blank, so they are really compared; neither the .ARC
  // names nor the text hold a word the tests seek.
  std::vector<std::string> Filler(int count) const {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(Entry("FILE" + std::to_string(n) + ".ARC", "nothing here"));
    return lines;
  }
  void Find(const std::string& typed) {
    program.SearchText = "";
    console.Type(typed);
    console.Key(kEnter);
    FindInDirectories(program);
  }
};

// Passes over each kind of directory without a hit: d1 has no matching text, d2 no list, and d3
// only lines that begin with a blank. The walk stops at the first hit, so the match in SALE is not
// reached.
TEST_F(FindInDirectoriesTest, WalksTheDirectoriesToAHitInTheFourth) {
  board.WriteList("d1", Filler(20));
  // d2 has no list file.
  board.WriteList("d3", {" a zip continuation", " zip again"});
  std::vector<std::string> d4 = Filler(20);
  d4[11] = Entry("HIT.ZIP", "a Zip archive");
  board.WriteList("d4", d4);
  board.WriteList("sale", {"zip in sale too"});
  Find("zip");
  // FindJump and FoundLine are what the search leaves for its caller: that a directory is to be
  // opened, and on which line. Current names the directory.
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.FoundLine, 12);
  EXPECT_EQ(program.ListView.Current, 4);
  EXPECT_EQ(console.AttrAt(1, 10), 0x70);  // the highlight followed the search
  EXPECT_EQ(console.AttrAt(1, 7), 0x03);
  EXPECT_FALSE(board.Exists("d2/FILES.BBS"));  // a missing list is not created
  // The one sign that an area has no list is held as long as Find's other notices.
  ASSERT_EQ(console.waits.size(), 1u);
  EXPECT_EQ(console.waits[0].ms, 1000);
  EXPECT_EQ(console.Notices(), std::vector<std::string>{board.DirText("d2") + "\\FILES.BBS not found, continuing...."});
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(program.screen().WindowTop(), 7);
  EXPECT_EQ(program.screen().CursorRow(), 10);
}

TEST_F(FindInDirectoriesTest, TheWalkShowsItsStatusAndHighlightAsItGoes) {
  board.WriteList("d1", Filler(20));
  // d2 has no list file.
  board.WriteList("d3", {"the zip is here"});
  Find("zip");
  ASSERT_TRUE(program.FindJump);
  // Shown before each list is read: the highlight on it, and what the last one gave.
  struct Shown {
    int highlight_row;
    std::string status;
  };
  const std::vector<Shown> expected = {
      {7, "Searching for 'ZIP'...."},
      {8, "Searching for 'ZIP'...."},
      {9, board.DirText("d2") + "\\FILES.BBS not found, continuing...."},
  };
  // One screen for each directory up to the hit in d3. The third still carries the notice about
  // d2, as the status line is not rewritten before d3 is read.
  ASSERT_EQ(console.presented.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const Screen& shown = console.presented[i];
    EXPECT_EQ(TrimTrailingBlanks(shown.RowText(25)), expected[i].status);
    // Compares two truth values, so the expected row must be highlighted and the other four must
    // not be.
    for (int row = 7; row <= 11; ++row) EXPECT_EQ(shown.At(1, row).attr == 0x70, row == expected[i].highlight_row) << row;
  }
}

TEST_F(FindInDirectoriesTest, EveryAreaWithoutAListIsToldForASecond) {
  board.WriteList("sale", {"nothing"});
  Find("zip");
  EXPECT_FALSE(program.FindJump);
  std::vector<std::string> told;
  for (const char* dir : {"d1", "d2", "d3", "d4"}) told.push_back(board.DirText(dir) + "\\FILES.BBS not found, continuing....");
  told.push_back("No match found!");
  EXPECT_EQ(console.Notices(), told);
  // Five notices of 1000 ms: four missing lists and the final "No match found!".
  EXPECT_EQ(console.ElapsedMs(), 5000);
  EXPECT_TRUE(PromptRowsBlank());
}

TEST_F(FindInDirectoriesTest, TheDriverOpensTheDirectoryOnTheFoundLine) {
  board.WriteList("d1", Filler(20));
  std::vector<std::string> d4 = Filler(40);
  d4[11] = Entry("HIT.ZIP", "a Zip archive");
  board.WriteList("d4", d4);
  console.Key('f');
  console.Type("zip");
  console.Key(kEnter);
  EXPECT_THROW(RunQuaylot(program), KeysExhausted);  // stops at the file menu's first key
  EXPECT_EQ(program.MenuState, Menu::kFiles);
  EXPECT_EQ(program.CurrentDir.str(), board.DirText("d4"));
  EXPECT_EQ(program.ListView.Current, 12);
  EXPECT_EQ(program.ListView.Top, 12);
  EXPECT_EQ(console.Text(7, 1, 7), "HIT.ZIP");
  EXPECT_EQ(console.AttrAt(1, 7), 0x70);
}

// The walk starts at the highlighted directory, here d3, and does not come back to d1. d2 has no
// list either, so the single notice shows that it was not visited.
TEST_F(FindInDirectoriesTest, NoHitBelowTheHighlightEndsOnTheSaleDirectory) {
  board.WriteList("d1", {"zip only here"});
  board.WriteList("d3", Filler(5));
  board.WriteList("d4", Filler(5));
  board.WriteList("sale", Filler(5));
  CursorDown(program);
  CursorDown(program);
  // Set beforehand to prove that a search without a hit clears it; a stale value would look like a
  // hit to the caller.
  program.FindJump = true;
  Find("zip");
  EXPECT_FALSE(program.FindJump);
  EXPECT_EQ(program.FoundLine, 0);
  EXPECT_EQ(program.ListView.Current, 5);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "No match found!");
  EXPECT_TRUE(PromptRowsBlank());
}

TEST_F(FindInDirectoriesTest, TheSaleDirectoryIsSearchedToo) {
  for (const char* dir : {"d1", "d2", "d3", "d4"}) board.WriteList(dir, Filler(3));
  board.WriteList("sale", {" head", "", "Sold.zip"});
  Find("sold");
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.FoundLine, 3);
  EXPECT_EQ(program.ListView.Current, 5);
}

TEST_F(FindInDirectoriesTest, LinesAreCountedAsTheLoaderCountsThem) {
  // Unix and old Mac line ends, an empty line, a long line cut at 127 and a Ctrl-Z.
  board.dir().Write("d1/FILES.BBS",
                    "one\nlong " + std::string(130, 'x') + "zip\r\rthree\r\nzip four\r\n\x1azip five\r\n");
  Find("zip");
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.FoundLine, 5);
  EXPECT_EQ(program.ListView.Current, 1);
  // The loader puts that very line at that number.
  program.ListLoaded = false;
  LoadList(program);
  ASSERT_TRUE(program.ListLoaded);
  EXPECT_EQ(Line(program.FoundLine).substr(0, 8), "zip four");
  // LoadList put the file list in place of the directory lines, so the directory menu is built
  // again before the next search.
  program.ListView.LineCount = 0;
  ResetView(program);
  ReadSettings(program);
  DrawDirectoryScreen(program);
  // A line after a stray mark is read, as the loader reads it; nothing after an end mark.
  board.dir().Write("d1/FILES.BBS", "one\r\x1a\nzip\r\n");
  Find("zip");
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(program.FoundLine, 2);
  program.ListView.LineCount = 0;
  ResetView(program);
  ReadSettings(program);
  DrawDirectoryScreen(program);
  board.dir().Write("d1/FILES.BBS", "one\r\n\x1a\x1a");
  board.WriteList("d2", {"zip"});
  Find("zip");
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(program.FoundLine, 1);
}

TEST_F(FindInDirectoriesTest, AnUnreadableListIsSkippedWithANotice) {
  // The list opens, but its first read fails (nothing is mapped at address 0).
  std::filesystem::create_symlink("/proc/self/mem", board.Path("d1/FILES.BBS"));
  board.WriteList("d2", {"zip in d2"});
  Find("zip");
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(program.FoundLine, 1);
  ASSERT_EQ(console.Notices().size(), 1u);
  // Worded differently from the notice for a missing list, since this one exists.
  EXPECT_EQ(console.Notices()[0], board.DirText("d1") + "\\FILES.BBS cannot be read, continuing....");
}

TEST_F(FindInDirectoriesTest, AHugeListIsSearchedLineByLine) {
  // Beyond the size read whole: 17 MiB of one line of zero bytes (a sparse file), then
  // the hit on line 2.
  const std::string path = board.Path("d1/FILES.BBS");
  // resize_file needs an existing file, so an empty one is made first.
  board.dir().Write("d1/FILES.BBS", "");
  std::filesystem::resize_file(path, 17u << 20);
  {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs("\r\nthe zip line\r\n", file);
    std::fclose(file);
  }
  Find("zip");
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.FoundLine, 2);
  EXPECT_EQ(program.ListView.Current, 1);
}

TEST_F(FindInDirectoriesTest, EscSeeksTheLastTextOfEitherForm) {
  board.WriteList("d1", Filler(3));
  board.WriteList("d2", {"remembered text"});
  // Both forms of the search share SearchText, so this stands for a text sought earlier inside a
  // list.
  program.SearchText = "REMEMBERED";
  console.Key(kEsc);
  FindInDirectories(program);
  EXPECT_TRUE(program.FindJump);
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(program.SearchText.str(), "REMEMBERED");
}

// The whole-file search must give what reading the file line by line gives, whatever
// the line ends, lengths, blanks, letter case and Ctrl-Z (end marks and stray ones).
TEST(ListSearchTest, AgreesWithReadingLineByLine) {
  testing::TempDir dir;
  // The fixed seed gives the same rounds on each run of a build, so a reported round can be
  // repeated.
  std::mt19937 random(20240611);
  const std::string alphabet = "aAbB zZ\r\n";
  for (int round = 0; round < 1500; ++round) {
    std::string data;
    const int length = static_cast<int>(random() % 600);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 100;
      if (pick < 2) {
        data += '\x1a';
      } else if (pick < 12) {
        // Runs of one letter make lines that cross the 127th column.
        data += std::string(random() % 140, alphabet[random() % 7]);
      } else {
        data += alphabet[random() % alphabet.size()];
      }
    }
    if (round % 4 == 0) data += std::string(1 + random() % 3, '\x1a');  // an end mark
    std::string text;
    const int text_length = 1 + static_cast<int>(random() % 4);
    // Upper case only, as the prompt stores its text; the lines supply both cases. Blanks may
    // stand anywhere in the text, even first.
    for (int i = 0; i < text_length; ++i) text += "AB Z"[random() % 4];
    dir.Write("list", data);

    // Zero stands for no match in both results, as lines count from 1.
    std::size_t expected = 0;
    FileServices files;
    TextReader reader;
    ASSERT_EQ(reader.OpenList(files, FilePath::Path(dir.Path("list"))), 0);
    std::string line;
    // The reader cuts lines at 127 characters, so text beyond that column must not count as a hit
    // in the whole-file search either.
    for (std::size_t n = 1; reader.ReadLine(line, 127); ++n) {
      if (LineMatches(line, text)) {
        expected = n;
        break;
      }
    }
    ASSERT_EQ(FirstMatchingLine(data, text), expected) << "round " << round << ", text '" << text << "'";
  }
}

}  // namespace
}  // namespace quaylot
