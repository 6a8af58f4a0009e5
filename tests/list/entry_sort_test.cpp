// SPDX-License-Identifier: MIT
#include "list/entry_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/line_store.h"
#include "list/list_file.h"
#include "console/memory_console.h"

namespace quaylot {
namespace {

// A list line and the SizeText the loader gave its position: "" for a present file.
struct Row {
  std::string text;
  std::string size_text;
};
// Fill turns this empty text into a present file's size and a NoFile of 0; any other text goes
// into SizeText as it is, with a NoFile of 1.
const std::string kPresent;
const std::string kFree(kNonFile);
const std::string kGone(kMissing);

// A test fills the store and its side tables, sorts, and compares the list read back line by line.
class EntrySortTest : public ::testing::Test {
 protected:
  // The store must exist before Fill, because a store that is not allocated takes no lines.
  void SetUp() override { AllocateLineStore(program); }

  // List lines count from 1, so row i goes to line i + 1 and to the same index of both side
  // tables.
  void Fill(const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      StoreLine(program, rows[i].text, static_cast<std::int16_t>(i + 1));
      program.EntryInfo.SizeText[i + 1] = rows[i].size_text.empty() ? "10         " : rows[i].size_text;
      program.EntryInfo.NoFile[i + 1] = rows[i].size_text.empty() ? 0 : 1;
    }
    // Only the count ends the list. Lines left from an earlier, longer Fill stay in the store past
    // it, and an empty vector gives a count of 0.
    program.ListView.LineCount = static_cast<std::int16_t>(rows.size());
  }

  // Reads just the counted lines, so leftovers of an earlier Fill never reach a comparison.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) lines.push_back(FetchLine(program, n));
    return lines;
  }

  // Declared before program, whose constructor takes it; members are built in the order of their
  // declaration.
  MemoryConsole console;
  Program program{console};
};

// A run is a stretch of neighbouring entries that may change places. Free text, removed entries
// and entries with a continuation line end it and keep their positions. Inside a run the sort is
// stable and looks at one byte, so ALPHA, ADAM and AARON stay as they are.
TEST_F(EntrySortTest, RunsOfEntriesSortByTheirFirstByteOnly) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
    std::vector<std::string> expected;
  };
  // The first byte compares as unsigned: in the run of 0x99 and Z (0x5A), Z comes first, though a
  // signed char would put 0x99 below it. For continuation lines the colour codes are skipped
  // first. In 0x16 0x01 followed by "|text" the bar is the code's value byte, so the text starts
  // at "t" and Y.ZIP and Z.ZIP may still sort. A line of blanks only, 126 of them, is a separator
  // and pins no entry.
  const std::vector<Case> cases = {
      {"three entries", {{"C.ZIP", kPresent}, {"A.ZIP", kPresent}, {"B.ZIP", kPresent}}, {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"same first letter keeps its order",
       {{"ALPHA.ZIP", kPresent}, {"ADAM.ZIP", kPresent}, {"AARON.ZIP", kPresent}},
       {"ALPHA.ZIP", "ADAM.ZIP", "AARON.ZIP"}},
      {"lower case after digits and upper case",
       {{"zed.zip", kPresent}, {"alpha.zip", kPresent}, {"ZED.ZIP", kPresent}, {"1ST.ZIP", kPresent}},
       {"1ST.ZIP", "ZED.ZIP", "alpha.zip", "zed.zip"}},
      {"bytes above 127 sort last", {{"\x8e" "K.ZIP", kPresent}, {"~", kFree}, {"\x99.ZIP", kPresent},
                                      {"Z.ZIP", kPresent}}, {"\x8e" "K.ZIP", "~", "Z.ZIP", "\x99.ZIP"}},
      {"free text divides the runs",
       {{"D.ZIP", kPresent}, {"C.ZIP", kPresent}, {"== header ==", kFree}, {"B.ZIP", kPresent}, {"A.ZIP", kPresent}},
       {"C.ZIP", "D.ZIP", "== header ==", "A.ZIP", "B.ZIP"}},
      {"an entry with a continuation line stays put",
       {{"Z.ZIP", kPresent}, {"   | more", kFree}, {"B.ZIP", kPresent}, {"A.ZIP", kPresent}},
       {"Z.ZIP", "   | more", "A.ZIP", "B.ZIP"}},
      {"an entry keeps its continuation line at the end of a run",
       {{"TETRIS.ZIP", kPresent}, {"LORD400.ZIP", kPresent}, {"   | needs a FOSSIL driver", kFree}},
       {"TETRIS.ZIP", "LORD400.ZIP", "   | needs a FOSSIL driver"}},
      {"a bar or a blank starts a continuation line; other free text does not",
       {{"D.ZIP", kPresent}, {"C.ZIP", kPresent}, {"|more about C", kFree}, {"B.ZIP", kPresent},
        {"A.ZIP", kPresent}, {"-----", kFree}, {"F.ZIP", kPresent}, {"E.ZIP", kPresent}, {"", kFree}},
       {"D.ZIP", "C.ZIP", "|more about C", "A.ZIP", "B.ZIP", "-----", "E.ZIP", "F.ZIP", ""}},
      {"a tab starts a continuation line",
       {{"C.ZIP", kPresent}, {"B.ZIP", kPresent}, {"\t more about B", kFree}, {"A.ZIP", kPresent}},
       {"C.ZIP", "B.ZIP", "\t more about B", "A.ZIP"}},
      {"so does a plus",
       {{"C.ZIP", kPresent}, {"B.ZIP", kPresent}, {"+ more about B", kFree}, {"A.ZIP", kPresent}},
       {"C.ZIP", "B.ZIP", "+ more about B", "A.ZIP"}},
      {"and a blank or a bar after colour codes of each form",
       {{"D.ZIP", kPresent}, {"C.ZIP", kPresent}, {"\x16\x01\x1e   | about C", kFree}, {"B.ZIP", kPresent},
        {"\x16\x01\x10\x8e\x16\x02 about B", kFree}, {"Z.ZIP", kPresent}, {"A.ZIP", kPresent}},
       {"D.ZIP", "C.ZIP", "\x16\x01\x1e   | about C", "B.ZIP", "\x16\x01\x10\x8e\x16\x02 about B", "A.ZIP",
        "Z.ZIP"}},
      {"a colour code before other text, or a code's value byte, starts none",
       {{"C.ZIP", kPresent}, {"B.ZIP", kPresent}, {"\x16\x01\x1e== header ==", kFree}, {"Z.ZIP", kPresent},
        {"Y.ZIP", kPresent}, {"\x16\x01|text", kFree}},
       {"B.ZIP", "C.ZIP", "\x16\x01\x1e== header ==", "Y.ZIP", "Z.ZIP", "\x16\x01|text"}},
      {"a blank line, as the loader pads it, is a separator, not a continuation line",
       {{"C.ZIP", kPresent}, {"A.ZIP", kPresent}, {"B.ZIP", kPresent}, {std::string(126, ' '), kFree},
        {"E.ZIP", kPresent}, {"D.ZIP", kPresent}},
       {"A.ZIP", "B.ZIP", "C.ZIP", std::string(126, ' '), "D.ZIP", "E.ZIP"}},
      {"a missing entry with a continuation line stays put too",
       {{"B.ZIP", kPresent}, {"A.ZIP", kGone}, {" more about A", kFree}},
       {"B.ZIP", "A.ZIP", " more about A"}},
      {"missing entries sort with the present ones",
       {{"C.ZIP", kPresent}, {"A.ZIP", kGone}, {"B.ZIP", kMissingWithBell}},
       {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"removed entries are fixed",
       {{"C.ZIP", kPresent}, {kRemovedEntry, std::string(kErased)}, {"B.ZIP", kPresent}, {"A.ZIP", kPresent}},
       {"C.ZIP", kRemovedEntry, "A.ZIP", "B.ZIP"}},
      {"no entries at all", {{"zz", kFree}, {"aa", kFree}, {"", kFree}}, {"zz", "aa", ""}},
      {"a run at the very end", {{" x", kFree}, {"B.ZIP", kPresent}, {"A.ZIP", kPresent}}, {" x", "A.ZIP", "B.ZIP"}},
      {"a single entry at the end", {{"B.ZIP", kPresent}, {"A.ZIP", kPresent}, {"-x-", kFree}, {"C.ZIP", kPresent}},
       {"A.ZIP", "B.ZIP", "-x-", "C.ZIP"}},
      {"empty list", {}, {}},
  };
  // All cases share one program, so each Fill must rewrite every line, size and flag that its own
  // count covers.
  for (const Case& c : cases) {
    Fill(c.rows);
    SortEntries(program);
    EXPECT_EQ(Lines(), c.expected) << c.name;
  }
}

TEST_F(EntrySortTest, SideTablesKeepTheirPositions) {
  Fill({{"B.ZIP", kGone}, {"A.ZIP", kPresent}});
  SortEntries(program);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(program.EntryInfo.SizeText[1].str(), kGone);
  EXPECT_EQ(program.EntryInfo.NoFile[1], 1);
  EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
}

TEST_F(EntrySortTest, SortRunTouchesOnlyItsLines) {
  Fill({{"D", kPresent}, {"C", kPresent}, {"B", kPresent}, {"A", kPresent}});
  SortRun(program, 2, 4);  // lines 2 and 3
  EXPECT_EQ(Lines(), (std::vector<std::string>{"D", "B", "C", "A"}));
  // An empty range (3, 3) and a reversed one (4, 2) must both leave the list alone.
  SortRun(program, 3, 3);
  SortRun(program, 4, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"D", "B", "C", "A"}));
}

// 512 is the last line number the store takes, so this covers a full list and runs across the
// block boundary.
TEST_F(EntrySortTest, FullListSortsEveryLine) {
  std::vector<Row> rows;
  // The letters go down from z to a and start again: z0, y1, up to a25, then z26. Each letter
  // comes 19 or 20 times, and the number after it records the original place.
  for (int i = 0; i < 512; ++i) rows.push_back({std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i), kPresent});
  Fill(rows);
  SortEntries(program);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 512u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_LE(lines[i - 1][0], lines[i][0]) << i;
    // Equal first letters keep their order: the numbers rise.
    if (lines[i - 1][0] == lines[i][0]) {
      // Compared as numbers, since as text "104" would come before "26".
      ASSERT_LT(std::stoi(lines[i - 1].substr(1)), std::stoi(lines[i].substr(1))) << i;
    }
  }
}

}  // namespace
}  // namespace quaylot
