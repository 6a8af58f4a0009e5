// SPDX-License-Identifier: MIT
#include "board/descript_ion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "board/area_export.h"
#include "board/new_uploads.h"
#include "board/report_text.h"
#include "list/line_store.h"
#include "console/memory_console.h"
#include "support/board.h"

namespace quaylot {
namespace {

// Checks how descript.ion lines are parsed, looked up and read from disk, and how dates and
// findings are put into text. Parsing is tried alone first, then through ReadDescriptionFile on
// files written to a test board, whose lines For searches by name. The date tests work in pairs:
// ListDateForm picks a form from the stored lines and DateInForm writes a date in it, while
// LocalTimeAt feeds Iso8601. That last pair depends on the process-wide TZ variable, which its
// test changes and puts back.
TEST(DescriptIonTest, LinesAsFileManagersWriteThem) {
  struct Case {
    std::string line;
    std::string name;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"tool.exe A tool", "tool.exe", "A tool"},
      {"tool.exe\t  tabs and blanks part it", "tool.exe", "tabs and blanks part it"},
      {"\"long name.txt\" quoted for its blank", "long name.txt", "quoted for its blank"},
      {"\"open quote.txt no end", "", ""},  // names nothing
      {"bare.txt", "bare.txt", ""},
      {"", "", ""},
      // Total Commander's lines of several: \n breaks, \\ a backslash, 04 C2 at the end.
      {"a.zip one\\ntwo\\\\three\\x\x04\xC2", "a.zip", "one\r\ntwo\\three\\x"},
      {"a.zip not\\nmulti", "a.zip", "not\\nmulti"},  // without the mark, as it stands
  };
  for (const Case& c : cases) {
    const DescriptionFileLine parsed = ParseDescriptionLine(c.line);
    EXPECT_EQ(parsed.name, c.name) << c.line;
    EXPECT_EQ(parsed.description, c.description) << c.line;
    // The whole line is kept as read, even where no name could be taken from it, as with the
    // unclosed quote.
    EXPECT_EQ(parsed.text, c.line);
  }
  EXPECT_EQ(DescriptionLineOf("A.ZIP", "text"), "A.ZIP text");
  EXPECT_EQ(DescriptionLineOf("a b.zip", "text"), "\"a b.zip\" text");

  DescriptionFile file;
  // The order matters: "Readme.Txt" matches neither spelling exactly, so the earlier line,
  // "lower", must win.
  for (const char* line : {"readme.txt lower", "README.TXT upper", "other.txt x"}) file.lines.push_back(ParseDescriptionLine(line));
  EXPECT_EQ(file.For("README.TXT"), "upper");  // an exact match first
  EXPECT_EQ(file.For("Readme.Txt"), "lower");  // else the first in any letter case
  EXPECT_EQ(file.For("NONE.TXT"), std::nullopt);
}

TEST(DescriptIonTest, ReadingStopsAtCtrlZAndIsBounded) {
  testing::TestBoard board;
  FileServices files;
  // The literal is split after \x1a because the "af" of "after" would otherwise be read as more
  // hex digits of the escape. The second line has no line end before the Ctrl-Z and still counts.
  board.dir().Write("up/DESCRIPT.ION", "a.txt one\r\nb.txt two\x1a" "after the end\r\n");
  DescriptionFile read = ReadDescriptionFile(files, board.DirText("up"));
  EXPECT_EQ(read.status, 0);
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.For("b.txt"), "two");

  std::string big;
  while (big.size() <= kDescriptionFileRoom) big += "f.txt " + std::string(1000, 'd') + "\r\n";
  // Each line is 1008 bytes, so the loop stops at the first whole line that takes the text past
  // the limit.
  board.dir().Write("big/descript.ion", big);
  read = ReadDescriptionFile(files, board.DirText("big"));
  EXPECT_TRUE(read.too_big);
  // An oversized file gives no lines at all, not the part that would have fitted.
  EXPECT_TRUE(read.lines.empty());

  EXPECT_EQ(ReadDescriptionFile(files, board.DirText("none")).status, dos::kPathNotFound);
}

TEST(DescriptIonTest, AnEntryJoinedIntoOneDescription) {
  // The name goes, each run of blanks or tabs becomes one blank, and the three-byte colour codes
  // and the leading bar or plus of a continuation line are dropped. The 60 blanks at the end leave
  // no second blank before "with".
  EXPECT_EQ(JoinedDescription("TOOL.EXE     A   tool \x16\x01\x0e" "bright" + std::string(60, ' '),
                              {"             | with help", "\x16\x01\x03   +  and more", "\t tabbed"}),
            "A tool bright with help and more tabbed");
  EXPECT_EQ(JoinedDescription("BARE.TXT", {}), "");
}

TEST(ListDateFormTest, TheFormOfTheListsFirstDatedEntry) {
  MemoryConsole console;
  Program program(console);
  FileTime time;
  time.year = 2001;
  time.month = 2;
  time.day = 3;
  struct Case {
    std::vector<std::string> lines;
    std::string form;
    std::string date;
  };
  // An entry with an impossible or malformed date is passed over and the next one is tried:
  // 13-24-93 yields to 01/02/93, hence MM/DD/YY. Mixed separators and a three-digit year match no
  // form, so the last row falls back to MM-DD-YY.
  const std::vector<Case> cases = {
      {{}, "MM-DD-YY", "02-03-01"},
      {{" 12-24-93 a header is no entry", "A.ZIP        no date first 12-24-93"}, "MM-DD-YY", "02-03-01"},
      {{"A.ZIP        12-24-93 dated"}, "MM-DD-YY", "02-03-01"},
      {{"A.ZIP        12/24/1993 dated"}, "MM/DD/YYYY", "02/03/2001"},
      {{"A.ZIP        12-24-1993"}, "MM-DD-YYYY", "02-03-2001"},
      {{"A.ZIP        13-24-93 no month 13", "B.ZIP        01/02/93 dated"}, "MM/DD/YY", "02/03/01"},
      {{"A.ZIP        12-24/93 mixed", "B.ZIP        12-24-935"}, "MM-DD-YY", "02-03-01"},
  };
  for (const Case& c : cases) {
    AllocateLineStore(program);
    program.ListView.LineCount = 0;
    // The count is raised before the call, so lines are stored from number 1 and LineCount ends at
    // the last one.
    for (const std::string& line : c.lines) StoreLine(program, line, ++program.ListView.LineCount);
    const std::string form = ListDateForm(program);
    EXPECT_EQ(form, c.form) << (c.lines.empty() ? "" : c.lines.back());
    EXPECT_EQ(DateInForm(time, form), c.date) << form;
  }
}

TEST(ReportTextTest, DatesInIso8601WithTheirOffset) {
  const char* old_tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned; later on, old_tz only tells
  // whether TZ was set.
  const std::string saved = old_tz != nullptr ? old_tz : "";
  // 2001-02-03 04:05:06 UTC.
  constexpr std::int64_t kMoment = 981173106LL * 1'000'000'000;
  struct Case {
    const char* tz;
    const char* text;
  };
  // POSIX TZ offsets count westward, so their sign is the reverse of the ISO one: XYZ-5:30 is
  // ahead of UTC and turns 04:05:06 into 09:35:06+05:30. XYZ+5 goes back over midnight into the
  // day before.
  for (const Case& c : {Case{"UTC0", "2001-02-03T04:05:06+00:00"}, Case{"XYZ-5:30", "2001-02-03T09:35:06+05:30"},
                        Case{"XYZ+3", "2001-02-03T01:05:06-03:00"}, Case{"XYZ+5", "2001-02-02T23:05:06-05:00"}}) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(Iso8601(LocalTimeAt(kMoment)), c.text) << c.tz;
  }
  if (old_tz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // An unset TZ and an empty one mean different zones, so a variable that was absent is removed
    // again.
    unsetenv("TZ");
  }
  tzset();
}

// A share finding cannot be made without an sshfs mount: its JSON from its fields.
TEST(ReportTextTest, AShareFindingCarriesItsMount) {
  Finding finding;
  finding.area = "/SRV/BBS";
  finding.kind = FindingKind::kShare;
  finding.name = "/SRV/BBS";
  finding.fs_type = "fuse.sshfs";
  finding.mount_source = "host:/bbs";
  finding.mount_point = "/srv/bbs";
  finding.detail = "on fuse.sshfs";
  EXPECT_EQ(JsonFindingLine(finding),
            R"({"schema":1,"area":"/SRV/BBS","kind":"share","name":"/SRV/BBS","fs_type":"fuse.sshfs",)"
            R"("mount_source":"host:/bbs","mount_point":"/srv/bbs","detail":"on fuse.sshfs"})");
}

}  // namespace
}  // namespace quaylot
