// SPDX-License-Identifier: MIT
#include "board/board_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/report_text.h"
#include "console/memory_console.h"
#include "support/board.h"
#include "support/temp_names.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::TestBoard;

class BoardCheckTest : public ::testing::Test {
 protected:
  BoardCheckTest() : program_(console_) { program_.Settings.ListFileName = "FILES.BBS"; }

  std::vector<std::string> Check(const std::vector<std::string>& dirs) {
    std::vector<std::string> areas;
    for (const std::string& dir : dirs) areas.push_back(board_.DirText(dir));
    std::vector<std::string> lines;
    for (const Finding& finding : CheckBoard(program_, areas)) lines.push_back(PlainFindingLine(finding));
    return lines;
  }
  std::string Area(const std::string& dir) const { return board_.DirText(dir); }

  TestBoard board_;
  // Has to stay above program_, which is constructed from it: members are built in the order of
  // declaration.
  MemoryConsole console_;
  Program program_;
};

TEST_F(BoardCheckTest, ReportsEachKindOfFindingGroupedByArea) {
  board_.dir().MakeDir("a");
  board_.dir().MakeDir("b");
  board_.dir().MakeDir("a/SUBDIR");
  board_.WriteList("a", {" Header line", Entry("FOO.ZIP", "Listed and here"), Entry("GONE.ZIP", "Listed, not here"),
                         Entry("BAR.ZIP", "Listed twice"), Entry("bar.zip", "Second time, other case"),
                         Entry("EMPTY.TXT", "A file of no bytes"), " " + std::string(140, 'x'),
                         " " + std::string(100, 'y') + std::string(60, ' ')});
  board_.WriteFile("a/FOO.ZIP", 100);
  board_.WriteFile("a/BAR.ZIP", 200);
  board_.WriteFile("a/EMPTY.TXT", 0);
  // The listed FOO.ZIP goes to the file of that exact spelling, which leaves this one unlisted
  // too. The listed bar.zip has no file of its own spelling, yet counts as a second listing of
  // BAR.ZIP, not as missing.
  board_.WriteFile("a/foo.zip", 300);                       // case clash, unlisted
  board_.WriteFile("a/NEW.ZIP", 1234, 1994, 3, 1);          // unlisted
  board_.WriteFile("a/Long File Name.zip", 50);             // not 8.3, unlisted
  board_.WriteFile("a/.quaylot-save-AbC123", 10);           // a save cut short
  board_.WriteFile("a/.hidden", 10);                        // hidden: not the check's business
  board_.WriteList("b", {Entry("COPY.ZIP", "Same bytes as NEW.ZIP"), Entry("FOO.ZIP", "Same name as a's")});
  // NEW.ZIP is not on its area's list, but its content is compared all the same. FOO.ZIP has 999
  // bytes here and 100 in the first area, so those two match by name alone.
  board_.dir().Write("b/COPY.ZIP", board_.Read("a/NEW.ZIP"));
  board_.WriteFile("b/FOO.ZIP", 999);
  board_.WriteFile("b/CON.TXT", 5);                         // a DOS device name

  const std::string a = Area("a"), b = Area("b");
  // Within an area findings come by kind, and unlisted names in byte order, capitals before small
  // letters. A duplicate across areas is told under the later area and points back to the earlier
  // one. SUBDIR and .hidden give no line.
  EXPECT_EQ(Check({"a", "b"}), (std::vector<std::string>{
      a + ": missing: GONE.ZIP: listed on line 3, not on disk",
      a + ": unlisted: Long File Name.zip: not in the list (50 bytes, 03/05/1991)",
      a + ": unlisted: NEW.ZIP: not in the list (1234 bytes, 03/01/1994)",
      a + ": unlisted: foo.zip: not in the list (300 bytes, 03/05/1991)",
      a + ": duplicate: bar.zip: listed again on line 5 (first on line 4)",
      a + ": empty: EMPTY.TXT: zero bytes",
      a + ": case: foo.zip: differs from FOO.ZIP only in letter case; a DOS caller reaches only one of them",
      a + ": name: Long File Name.zip: not an 8.3 name: more than 8 characters before the dot",
      a + ": list: FILES.BBS: line 7 has 141 characters; Quaylot keeps 127",
      a + ": stray: .quaylot-save-AbC123: left by a save that was cut short (10 bytes, 03/05/1991)",
      b + ": unlisted: CON.TXT: not in the list (5 bytes, 03/05/1991)",
      b + ": duplicate: COPY.ZIP: same content as " + a + "\\NEW.ZIP",
      b + ": duplicate: FOO.ZIP: same name as " + a + "\\FOO.ZIP",
      b + ": name: CON.TXT: a DOS device name",
  }));
}

TEST_F(BoardCheckTest, ListsThatQuaylotWouldRefuseOrCannotRead) {
  for (const char* dir : {"long", "none", "locked", "marked"}) board_.dir().MakeDir(dir);
  board_.WriteList("long", std::vector<std::string>(513, " line"));
  // Lines a Unix tool appended to a list that ended in Ctrl-Z: read, but reported.
  board_.dir().Write("marked/FILES.BBS", Entry("FIRST.ZIP", "x") + "\r\n\x1a" + Entry("LATER.ZIP", "y") + "\n\x1a");
  board_.WriteFile("marked/FIRST.ZIP", 11);
  board_.WriteFile("marked/LATER.ZIP", 12);
  board_.WriteFile("long/FILE.ZIP", 10);  // not called unlisted: the list cannot be matched
  board_.WriteFile("none/OTHER.ZIP", 20);
  board_.WriteList("locked", {Entry("THIRD.ZIP", "x")});
  board_.WriteFile("locked/THIRD.ZIP", 30);
  ASSERT_EQ(chmod(board_.Path("locked/FILES.BBS").c_str(), 0), 0);
  const bool root = geteuid() == 0;
  std::vector<std::string> expected = {
      Area("long") + ": list: FILES.BBS: more than 512 lines; Quaylot refuses to open it",
      Area("none") + ": unlisted: OTHER.ZIP: not in the list (20 bytes, 03/05/1991)",
      Area("none") + ": list: FILES.BBS: no list file (Quaylot makes one when the area is opened)",
      Area("marked") + ": list: FILES.BBS: a stray end-of-file mark at line 2: lines after it are read",
      Area("gone") + ": list: FILES.BBS: the directory cannot be read: path not found",
  };
  if (!root) expected.insert(expected.end() - 2, Area("locked") + ": list: FILES.BBS: cannot be read: access denied");
  EXPECT_EQ(Check({"long", "none", "locked", "marked", "gone"}), expected);
  // The check made no list file where there was none.
  EXPECT_FALSE(board_.Exists("none/FILES.BBS"));
  // A directory with no file a list could name needs no list yet: a fresh SALE
  // directory, one holding only a folder or hidden files.
  board_.dir().MakeDir("fresh");
  board_.dir().MakeDir("folders/SUBDIR");
  board_.WriteFile("folders/.hidden", 10);
  EXPECT_EQ(Check({"fresh", "folders"}), std::vector<std::string>{});
  // A drive no variable maps is named, with the variable to set.
  ASSERT_EQ(std::getenv("QUAYLOT_DRIVE_Q"), nullptr);
  EXPECT_EQ(CheckBoard(program_, {"Q:\\NOWHERE"}).at(0).detail,
            "the directory cannot be read: drive Q: is not mapped (set QUAYLOT_DRIVE_Q)");
  // Without a LISTFILE name no list can be read or made: that is the finding, not every file.
  program_.Settings.ListFileName = "";
  EXPECT_EQ(Check({"none"}),
            std::vector<std::string>{Area("none") + ": list: QLT.DAT: names no LISTFILE: no list file can be read or made"});
}

TEST_F(BoardCheckTest, AnAreaNamedTwiceIsCheckedOnceAndACleanAreaHasNoFindings) {
  board_.dir().MakeDir("clean");
  board_.WriteList("clean", {" Header", Entry("ONE.ZIP", "One"), "             | more about it"});
  board_.WriteFile("clean/ONE.ZIP", 10);
  EXPECT_EQ(Check({"clean"}), std::vector<std::string>{});
  // The native path with a slash at its end reaches the same directory as the board's own text for
  // it. The area given first is checked; the later one gets a single finding, under the spelling
  // it was given in.
  const std::string other_spelling = board_.Path("clean") + "/";
  std::vector<Finding> findings = CheckBoard(program_, {Area("clean"), other_spelling});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(PlainFindingLine(findings[0]),
            other_spelling + ": duplicate: " + other_spelling + ": the same directory as " + Area("clean") +
                "; checked there");
  // The same text twice (an ACTIVE directory that is also the SALE directory) names no other.
  findings = CheckBoard(program_, {Area("clean"), Area("clean")});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(PlainFindingLine(findings[0]),
            Area("clean") + ": duplicate: " + Area("clean") + ": named more than once in QLT.DAT; checked once");
}

// On a shared directory the temporary file of a killed process may come from any host:
// each is reported with its host's tag and age, but the one a running process here is
// still writing.
TEST_F(BoardCheckTest, EveryLeftTemporaryFileIsReportedWhicheverHostMadeIt) {
  board_.WriteList("a", {Entry("ONE.ZIP", "one")});
  board_.WriteFile("a/ONE.ZIP", 10);
  const testing::LiveTempFile live(program_.files, board_.Path("a"));
  const std::string other_host = testing::TempNameOf("0dd", "1234", "5678");
  const std::string dead_here = testing::TempNameOf(live.HostTag(), "99999999");
  board_.WriteFile("a/" + other_host, 20, 2020, 2, 3);  // a copy gets its source's date
  board_.WriteFile("a/" + dead_here, 30);
  const std::string a = Area("a");
  // In name order, and this host's tag may come before or after the other's.
  std::vector<std::string> found = Check({"a"});
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = {
      a + ": stray: " + other_host + ": left by a save or a copy that was cut short (host 0dd, process 1234); last "
          "changed under a minute ago, the first opening of the area after it is a day old removes it (20 bytes, "
          "02/03/2020)",
      a + ": stray: " + dead_here + ": left by a save or a copy that was cut short (host " + live.HostTag() +
          " (this one), process 99999999, which is gone); last changed under a minute ago, the next opening of the "
          "area removes it (30 bytes, 03/05/1991)",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected) << live.name() << " is still being written";
}

// The areas are told as each is read, and then the comparing of contents, which on a
// large board is the longer part, file by file.
TEST_F(BoardCheckTest, ProgressCoversTheAreasAndThenTheComparedFiles) {
  for (const char* dir : {"a", "b"}) board_.WriteList(dir, {Entry("X.ZIP", "x")});
  board_.WriteFile("a/X.ZIP", 100);
  board_.dir().Write("b/X.ZIP", std::string(100, 'z'));  // the same size, other bytes
  board_.WriteFile("b/ALONE.ZIP", 50);
  std::vector<std::vector<std::size_t>> told;
  CheckBoard(program_, {Area("a"), Area("b")},
             [&](std::size_t areas_done, std::size_t areas, std::size_t files_done, std::size_t files) {
               told.push_back({areas_done, areas, files_done, files});
             });
  // Each row is areas done, areas, files done, files. The file total stays 0 while areas are read,
  // then is 2: the two X.ZIP share a size, while ALONE.ZIP is the one file of 50 bytes and has
  // nothing to be compared with. The two list files, equal in content, are not counted either.
  EXPECT_EQ(told, (std::vector<std::vector<std::size_t>>{{1, 2, 0, 0}, {2, 2, 0, 0}, {2, 2, 1, 2}, {2, 2, 2, 2}}));
}

TEST(ReportTextTest, OutsideTextIsSafeForTerminalsAndJson) {
  struct Case {
    std::string bytes, plain, json;
  };
  const std::vector<Case> cases = {
      {"PLAIN.ZIP", "PLAIN.ZIP", "\"PLAIN.ZIP\""},
      {"esc\x1b]0;title\x07", "esc\\x1B]0;title\\x07", "\"esc\\u001b]0;title\\u0007\""},
      {"quote\" back\\", "quote\" back\\", "\"quote\\\" back\\\\\""},
      {"\xc3\xbc" "ber", "\xc3\xbc" "ber", "\"\xc3\xbc" "ber\""},          // UTF-8 as a Linux tool wrote it
      {"\x81" "ber \xc9\xcd", "\xc3\xbc" "ber \xe2\x95\x94\xe2\x95\x90", "\"\xc3\xbc" "ber \xe2\x95\x94\xe2\x95\x90\""},  // CP437
      {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87", "\"\xcf\x86\xc3\xa1\xc3\x87\""},  // a surrogate is no UTF-8
      // A C1 control in UTF-8 (U+009B is CSI to xterm) is no text either: code page 437.
      {"a\xc2\x9b" "2J", "a\xe2\x94\xac\xc2\xa2" "2J", "\"a\xe2\x94\xac\xc2\xa2" "2J\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutsideText(c.bytes), c.plain) << c.bytes;
    EXPECT_EQ(JsonString(c.bytes), c.json) << c.bytes;
  }
  const auto finding_of = [](std::string area, FindingKind kind, std::string name, std::string detail) {
    Finding finding;
    finding.area = std::move(area);
    finding.kind = kind;
    finding.name = std::move(name);
    finding.detail = std::move(detail);
    return finding;
  };
  Finding finding = finding_of("C:\\BBS\\UP", FindingKind::kEmpty, "A.ZIP", "zero bytes");
  finding.size = 0;
  EXPECT_EQ(JsonFindingLine(finding),
            R"({"schema":1,"area":"C:\\BBS\\UP","kind":"empty","name":"A.ZIP","size":0,"detail":"zero bytes"})");
  // The bytes of a name whose text does not give them back, so that a script finds the
  // file: not for UTF-8 or control bytes (JSON escapes those without loss).
  for (const auto& [bytes, hex] : std::vector<std::pair<std::string, std::string>>{
           {"PLAIN.ZIP", ""}, {"esc\x1b]0", ""}, {"\xc3\xbc" "ber", ""}, {"\x81" "b\xc9", "8162c9"},
           {"\xed\xa0\x80", "eda080"}, {"a\xc2\x9b", "61c29b"}}) {
    const std::string json = JsonFindingLine(finding_of("A", FindingKind::kUnlisted, bytes, ""));
    if (hex.empty()) {
      EXPECT_EQ(json.find("name_bytes"), std::string::npos) << json;
    } else {
      EXPECT_NE(json.find(",\"name_bytes\":\"" + hex + "\","), std::string::npos) << json;
    }
  }
  EXPECT_EQ(FindingSummary({finding, finding, finding_of("x", FindingKind::kMissing, "B", "")}, 3),
            "3 findings in 3 areas: 1 missing, 2 empty");
  EXPECT_EQ(FindingSummary({}, 1), "nothing found in 1 area");
}

}  // namespace
}  // namespace quaylot
