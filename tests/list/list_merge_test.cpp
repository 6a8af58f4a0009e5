// SPDX-License-Identifier: MIT
#include "list/list_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaylot {
namespace {

// A side whose lines are their own keys, the text marking whose they are.
std::vector<MergeLine> Side(const std::vector<std::string>& keys, const std::string& whose) {
  std::vector<MergeLine> lines;
  // Side({"a"}, "ours") gives key "a" with text "ours:a": equal keys still match across the two
  // sides, while the text tells which side a result line was taken from.
  for (const std::string& key : keys) lines.push_back(MergeLine{key, whose + ":" + key});
  return lines;
}

// Drops the texts, so a comparison through this checks which lines came out and in what order, but
// not whose copy of a line was taken.
std::vector<std::string> Keys(const MergeResult& result) {
  std::vector<std::string> keys;
  for (const MergeLine& line : result.lines) keys.push_back(line.key);
  return keys;
}

struct Case {
  const char* what;
  std::vector<std::string> base, ours, theirs;
  // Compared only where clash is false. An empty list there is a real expectation, as in the row
  // where they emptied the list: the merge must succeed and give no lines.
  std::vector<std::string> merged;  // empty with clash
  bool clash = false;
};

TEST(MergeLinesTest, ChangesOfOneSideAreKeptAndOverlapsClash) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  // Changes clash when they touch the same base lines or insert at the same place in the middle;
  // changes to neighbouring lines do not. Appends at the end are the exception: ours go first,
  // then those of theirs that ours lacks, so x against t, x gives x, t. Repeats are matched one
  // for one: our single blank accounts for one of their two, and the other stays. An empty base
  // counts as such an end, so both sides are kept.
  const std::vector<Case> cases = {
      {"nothing changed", abc, abc, abc, abc},
      {"only ours", abc, {"a", "c"}, abc, {"a", "c"}},
      {"only theirs", abc, abc, {"a", "B", "c"}, {"a", "B", "c"}},
      {"they append, we delete", abc, {"a", "c"}, {"a", "b", "c", "new"}, {"a", "c", "new"}},
      {"they append, we change the last line", abc, {"a", "b", "C"}, {"a", "b", "c", "new"},
       {"a", "b", "C", "new"}},
      {"they append, we delete the last line", abc, {"a", "b"}, {"a", "b", "c", "new"}, {"a", "b", "new"}},
      {"both append", abc, {"a", "b", "c", "mine"}, {"a", "b", "c", "yours"}, {"a", "b", "c", "mine", "yours"}},
      {"both append the same", abc, {"a", "b", "c", "x"}, {"a", "b", "c", "x"}, {"a", "b", "c", "x"}},
      {"both append, we a line more", abc, {"a", "b", "c", "x", "y"}, {"a", "b", "c", "x"}, {"a", "b", "c", "x", "y"}},
      {"both append, they a line more", abc, {"a", "b", "c", "x"}, {"a", "b", "c", "t", "x"},
       {"a", "b", "c", "x", "t"}},
      {"both append a blank, they two", abc, {"a", "b", "c", "", "m"}, {"a", "b", "c", "", "", "t"},
       {"a", "b", "c", "", "m", "", "t"}},
      {"next-door lines", {"a", "b", "c", "d"}, {"a", "B", "c", "d"}, {"a", "b", "C", "d"}, {"a", "B", "C", "d"}},
      {"they insert before the line we change", abc, {"a", "B", "c"}, {"a", "new", "b", "c"},
       {"a", "new", "B", "c"}},
      {"they insert after the line we change", abc, {"a", "B", "c"}, {"a", "b", "new", "c"},
       {"a", "B", "new", "c"}},
      {"both remove the same line", abc, {"a", "c"}, {"a", "c"}, {"a", "c"}},
      {"both make the same change", abc, {"a", "X", "c"}, {"a", "X", "c"}, {"a", "X", "c"}},
      {"an empty base: both appends kept", {}, {"mine"}, {"yours"}, {"mine", "yours"}},
      {"they emptied it, we changed nothing", abc, abc, {}, {}},
      {"the same line changed two ways", abc, {"a", "X", "c"}, {"a", "Y", "c"}, {}, true},
      {"we change a line they removed", abc, {"a", "X", "c"}, {"a", "c"}, {}, true},
      {"both insert at one place in the middle", abc, {"a", "m", "b", "c"}, {"a", "t", "b", "c"}, {}, true},
      {"they insert inside the lines we replace", {"a", "b", "c", "d"}, {"a", "X", "d"}, {"a", "b", "t", "c", "d"},
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MergeResult result = MergeLines(c.base, Side(c.ours, "ours"), Side(c.theirs, "theirs"));
    EXPECT_EQ(result.clash, c.clash);
    if (!c.clash) {
      EXPECT_EQ(Keys(result), c.merged);
    }
  }
}

// Unchanged lines are written as ours has them (the saver's widths), lines from the
// other side as that side wrote them.
TEST(MergeLinesTest, EachLineKeepsTheTextOfTheSideItCameFrom) {
  const MergeResult result =
      MergeLines({"a", "b", "c"}, Side({"a", "c"}, "ours"), Side({"a", "b", "c", "new"}, "theirs"));
  ASSERT_FALSE(result.clash);
  // Fatal on purpose, because the checks below index three lines.
  ASSERT_EQ(result.lines.size(), 3u);
  EXPECT_EQ(result.lines[0].text, "ours:a");
  EXPECT_EQ(result.lines[1].text, "ours:c");
  EXPECT_EQ(result.lines[2].text, "theirs:new");
}

// Lists repeat lines (blank separators, rules): a change next to repeated lines still
// lands where it was made.
TEST(MergeLinesTest, RepeatedLinesDoNotMoveChanges) {
  const std::vector<std::string> base = {"head", "", "a", "", "b", "", "c", ""};
  std::vector<std::string> ours = base;
  // Takes out indexes 4 and 5. Removing 3 and 4, the blank before "b" and "b" itself, would leave
  // the very same list, so the merge cannot tell from the lines which blank went and must come out
  // right either way.
  ours.erase(ours.begin() + 4, ours.begin() + 6);  // "b" and the blank after it
  std::vector<std::string> theirs = base;
  // Index 6 is the "c" directly after the lines ours removed, so the two changes touch without
  // overlapping.
  theirs[6] = "C";
  theirs.push_back("new");
  const MergeResult result = MergeLines(base, Side(ours, "o"), Side(theirs, "t"));
  ASSERT_FALSE(result.clash);
  EXPECT_EQ(Keys(result), (std::vector<std::string>{"head", "", "a", "", "C", "", "new"}));
}

// A full list with one line appended elsewhere and lines changed here, at both ends.
TEST(MergeLinesTest, AFullListMergesAnAppend) {
  std::vector<std::string> base;
  // Keys start over every 100 lines, so each text occurs at least five times in the 512 and a key
  // alone does not say which line is meant.
  for (int i = 0; i < 512; ++i) base.push_back("line " + std::to_string(i % 100));
  std::vector<std::string> ours = base;
  ours[0] = "changed first";
  ours.erase(ours.begin() + 300);
  // The erase left 511 lines, so 510 is the last one. Their append comes right behind this changed
  // line, and both must survive.
  ours[510] = "changed last";
  std::vector<std::string> theirs = base;
  theirs.push_back("appended");
  const MergeResult result = MergeLines(base, Side(ours, "o"), Side(theirs, "t"));
  ASSERT_FALSE(result.clash);
  // Theirs differs from base only by the append, so the result is ours plus that line: 511 + 1 =
  // 512.
  std::vector<std::string> expected = ours;
  expected.push_back("appended");
  EXPECT_EQ(Keys(result), expected);
}

}  // namespace
}  // namespace quaylot
