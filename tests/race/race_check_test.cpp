// SPDX-License-Identifier: MIT
// The race suite's checks on real list and rescue files: what they count as lost, undone
// and rescued.
#include "race/race_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/race_board.h"
#include "support/temp_dir.h"

namespace quaylot::race {
namespace {

using testing::TempDir;

TEST(RaceCheck, AWritersLineCountsAsLostUnlessTheListHoldsItOnceAsWritten) {
  const std::string line = WriterLine(7, "lockf", "w-000007-abcd");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int lost;
  };
  const Case cases[] = {
      {"held once", {"a", line, "b"}, 0},       {"gone", {"a", "b"}, 1},
      {"twice", {line, "a", line}, 1},          {"cut", {line.substr(0, line.size() - 2)}, 1},
      {"inside another line", {"x" + line}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterLines lines;
    lines.Add("w-000007-abcd", line);
    Findings findings;
    lines.Check(c.lines, findings);
    EXPECT_EQ(findings.lost, c.lost);
    // A line found lost is counted once, not again at every later check.
    lines.Check(c.lines, findings);
    EXPECT_EQ(findings.lost, c.lost);
  }
}

// A line of an unlocked writer on the other node that a write at the same offset crossed:
// only its end left, or NUL bytes before it. Counted apart from the lost, and only for
// such a writer; any other damage stays a loss.
TEST(RaceCheck, ACrossedLineIsCountedApartOnlyForAnUnlockedWriterOnTheOtherNode) {
  const std::string token = "w-000024-fe52";
  const std::string line = WriterLine(24, "append", token);
  const std::string before = WriterLine(22, "append", "w-000022-416f");
  struct Case {
    const char* what;
    std::string found;
    int lost, crossed;
  };
  const Case cases[] = {
      {"only its end", token, 0, 1},
      {"behind NUL bytes", std::string(33, '\0') + line, 0, 1},
      {"its end with something after it", token + " and more", 1, 0},
      {"its front", line.substr(0, line.size() - 3), 1, 0},
      {"inside another line", "W0000022.ZIP  " + line, 1, 0},
      {"over the blanks and the line end of the line before", before + "  " + line, 0, 1},
      {"after a line that is not the writer's", "F001.ZIP  a fixed entry  " + line, 1, 0},
  };
  for (const Case& c : cases) {
    for (const bool crossing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (crossing ? ", other node" : ", this node"));
      WriterLines lines(crossing);
      lines.Add(token, line);
      lines.Add("w-000022-416f", before);
      Findings findings;
      // The line before stands on a line of its own unless this one went over its end.
      const bool joined = c.found.starts_with(before);
      std::vector<std::string> list = {"a", c.found};
      if (!joined) list.push_back(before);
      lines.Check(list, findings);
      EXPECT_EQ(findings.lost, crossing ? c.lost : joined ? 2 : 1);
      EXPECT_EQ(findings.crossed, crossing ? c.crossed * (joined ? 2 : 1) : 0);
      EXPECT_EQ(lines.IsCrossed(c.found), crossing && c.crossed == 1);
    }
  }
}

std::vector<std::string> ListWith(const std::vector<std::string>& region) {
  std::vector<std::string> lines = {" header", RegionBegin(kFirstQuaylot)};
  lines.insert(lines.end(), region.begin(), region.end());
  lines.push_back(RegionEnd(kFirstQuaylot));
  lines.push_back("F001.ZIP     fixed");
  return lines;
}

void WriteLines(const TempDir& dir, const std::string& name, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  dir.Write(name, bytes);
}

TEST(RaceCheck, AQuaylotsChangeIsUndoneUnlessTheListOrANamedRescueFileHoldsIt) {
  const std::vector<std::string> saved = {EntryLine("A01.ZIP", "q1-000002-beef"), TextLine("q1-000001-cafe")};
  const std::vector<std::string> other = {EntryLine("A01.ZIP", "q1-start-01"), TextLine("q1-000001-cafe")};
  const std::string clash = "ABORTING! The list file was changed elsewhere too; yours went to: | ";
  struct Counts {
    int undone = 0, clashes = 0, rescued = 0, rescue_faults = 0;
  };
  struct Case {
    const char* what;
    std::vector<std::string> in_list;    // the region the list holds
    std::vector<std::string> in_rescue;  // the region of a new rescue file (none when empty)
    bool named;                          // whether a notice names that file
    bool named_by_its_end;               // as "..." and the end of its path
    Counts expected;
  };
  const Case cases[] = {
      {"saved", saved, {}, false, false, {}},
      {"undone", other, {}, false, false, {.undone = 1}},
      {"rescued", other, saved, true, false, {.clashes = 1, .rescued = 1}},
      {"rescued, a long path", other, saved, true, true, {.clashes = 1, .rescued = 1}},
      {"a rescue without the change", other, other, true, false, {.undone = 1, .clashes = 1, .rescue_faults = 1}},
      {"a rescue no notice named", saved, saved, false, false, {.rescue_faults = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir state;
    state.MakeDir("quaylot/pending");
    WriteLines(state, "quaylot/C_AREA_FILES.BBS.20250101-000000", ListWith(other));  // an older rescue
    SaverCheck check(kFirstQuaylot, state.Path("quaylot"));
    SaveOutcome outcome;
    if (!c.in_rescue.empty()) {
      const std::string name = "quaylot/C_AREA_FILES.BBS.20250101-000001";
      WriteLines(state, name, ListWith(c.in_rescue));
      if (c.named) {
        outcome.notices.push_back(clash + state.Path(name));
        outcome.named.push_back(c.named_by_its_end ? "..." + state.Path(name).substr(8) : state.Path(name));
      }
    }
    state.Write("quaylot/pending/C_AREA_FILES.BBS", "a pending copy is no rescue file");
    Findings findings;
    check.Check(ListWith(c.in_list), saved, outcome, findings);
    EXPECT_EQ(findings.undone, c.expected.undone);
    EXPECT_EQ(findings.clashes, c.expected.clashes);
    EXPECT_EQ(findings.rescued, c.expected.rescued);
    EXPECT_EQ(findings.rescue_faults, c.expected.rescue_faults);
  }
}

}  // namespace
}  // namespace quaylot::race
