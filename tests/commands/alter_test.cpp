// SPDX-License-Identifier: MIT
#include "commands/alter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"
#include "file_menu_fixture.h"

namespace quaylot {
namespace {

using testing::Entry;

constexpr char kEnter = 13;
constexpr char kEsc = 27;

// Keys for the editor: "\x7f" stands for Del and "#" for F1 (extended keys); anything
// else is typed as it is.
void Queue(MemoryConsole& console, const std::string& keys) {
  for (char key : keys) {
    if (key == '\x7f') {
      console.Extended(scan::kDel);
    } else if (key == '#') {
      console.Extended(scan::kF1);
    } else {
      console.Key(static_cast<std::uint8_t>(key));
    }
  }
}

class AlterTest : public testing::FileMenuTest {
 protected:
  // The first present entry of the list decides its description column.
  void OpenList(const std::vector<std::string>& lines, const std::string& extra_config = "") {
    board.WriteConfig({"a"}, "sale", extra_config);
    board.WriteList("a", lines);
    for (const char* name : {"ONE.ZIP", "FOO.ZIP", "BAR.ZIP", "ABCDEFGH.ZIP", "MY FILE.ZIP", "ANIHERB .HRB",
                             "AB CDEFG.ZIP", "LONGNAME1234"})
      board.WriteFile(std::string("a/") + name, 10);
    Open("a");
  }
};

struct AlterCase {
  const char* name;
  std::string first;  // the list's first line, a present entry that sets DescColumn
  std::string line;   // line 2, the one altered
  std::string keys;
  std::string config;
  std::string stored;  // line 2 afterwards
};

std::string Padded(std::string_view text, std::size_t width) { return PadRight(text, width); }

TEST_F(AlterTest, WhatIsStored) {
  const std::string col14 = Entry("ONE.ZIP", "first");                  // DescColumn 14
  const std::string col17 = "ONE.ZIP" + std::string(9, ' ') + "first";  // DescColumn 17
  const std::string free127 = "-" + std::string(126, 'y');
  const std::vector<AlterCase> cases = {
      {"description from column 16 moves to 14", col14, "FOO.ZIP        Desc text", std::string(1, kEnter), "",
       Padded("FOO.ZIP", 13) + Padded("Desc text", 65)},
      {"a word covering column 14 starts the description", col14, "FOO.ZIP     Word here", std::string(1, kEnter), "",
       Padded("FOO.ZIP", 13) + Padded("Word here", 65)},
      {"no description opens an empty field", col14, "BAR.ZIP", std::string(1, kEnter), "", Padded("BAR.ZIP", 78)},
      {"typing inserts into the description", col14, "FOO.ZIP      Desc", "New " + std::string(1, kEnter), "",
       Padded("FOO.ZIP", 13) + Padded("New Desc", 65)},
      {"Esc stores the old description rebuilt", col14, "FOO.ZIP        Desc", "XYZ" + std::string(1, kEsc), "",
       Padded("FOO.ZIP", 13) + Padded("Desc", 65)},
      {"a graphics character goes in", col14, "FOO.ZIP      Desc", "#" + std::string(1, kEnter), "",
       Padded("FOO.ZIP", 13) + Padded("\xDA"
                                      "Desc",
                                      65)},
      {"description column 17", col17, "FOO.ZIP      Desc", std::string(1, kEnter), "",
       Padded("FOO.ZIP", 16) + Padded("Desc", 65)},
      {"a long description is cut to the field", col17, "FOO.ZIP" + std::string(9, ' ') + std::string(70, 'd'),
       std::string(1, kEnter), "", Padded("FOO.ZIP", 16) + Padded(std::string(61, 'd'), 65)},
      {"free text made to begin with a letter gets the flag", col14, " Header", "\x7f" + std::string(1, kEnter), "",
       Padded(" Header", 127)},
      {"free text beginning with a blank stays", col14, " Header", std::string(1, kEnter), "", Padded(" Header", 127)},
      {"free text beginning with a sign stays", col14, " Header", "-" + std::string(1, kEnter), "",
       Padded("- Header", 127)},
      {"free text beginning with a bar stays", col14, " Header", "\x7f|" + std::string(1, kEnter), "",
       Padded("|Header", 127)},
      {"free text with a five-character flag", col14, " Header", "\x7f" + std::string(1, kEnter), "TEXTFLAG *****\r\n",
       Padded("*****Header", 127)},
      {"a full line loses what the flag pushes out", col14, free127, "\x7f" + std::string(1, kEnter),
       "TEXTFLAG *****\r\n", "*****" + std::string(122, 'y')},
      {"Esc on free text keeps it", col14, " Header", "\x7fXY" + std::string(1, kEsc), "", Padded(" Header", 126)},
      {"an emptied free-text line stays empty", col14, " Hi", std::string(127, '\x7f') + std::string(1, kEnter), "",
       std::string(126, ' ')},
      {"a name with a blank in it keeps its whole name field", col14, "MY FILE.ZIP  blank name",
       std::string(1, kEnter), "", Padded("MY FILE.ZIP", 13) + Padded("blank name", 65)},
      {"a name padded inside keeps its blanks", col14, "ANIHERB .HRB: herb", std::string(1, kEnter), "",
       Padded("ANIHERB .HRB", 13) + Padded("herb", 65)},
      {"a description glued to a name with a blank is not taken twice", col14, "AB CDEFG.ZIPDesc",
       std::string(1, kEnter), "", Padded("AB CDEFG.ZIP", 13) + Padded("Desc", 65)},
      {"a name running past its field is not taken twice", col14, "LONGNAME1234567.ZIP long",
       std::string(1, kEnter), "", "LONGNAME1234567.ZIP" + Padded("long", 65)},
      {"an entry line without a blank is edited whole", col14, "ABCDEFGH.ZIP" + std::string(115, 'x'),
       std::string(1, kEnter), "", "ABCDEFGH.ZIP" + std::string(115, 'x')},
  };
  for (const AlterCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenList({c.first, c.line, " after"}, c.config);
    GoTo(2);
    Queue(console, c.keys);
    Alter(program);
    EXPECT_EQ(console.PendingKeys(), 0u);
    EXPECT_EQ(Line(2), c.stored.substr(0, 127));
    EXPECT_TRUE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 3);
    // The file screen was drawn again: no indicator on the bottom rows, the next line
    // highlighted.
    EXPECT_TRUE(PromptRowsBlank());
    EXPECT_EQ(console.AttrAt(1, 9), 0x70);
    EXPECT_EQ(program.screen().WindowTop(), 7);
    EXPECT_EQ(program.screen().CursorRow(), 9);
    EXPECT_EQ(program.screen().CursorColumn(), 1);
    ReleaseLineStore(program);
  }
}

TEST_F(AlterTest, TheFieldAndTheIndicatorWhileEditing) {
  OpenList({Entry("ONE.ZIP", "first"), "FOO.ZIP        Desc", " free text"});
  GoTo(2);
  Queue(console, std::string(1, kEnter));
  Alter(program);
  const Screen& editing = console.at_keys.back();
  EXPECT_EQ(editing.RowText(25).substr(31, 16), "<TEXT EDIT MODE>");
  EXPECT_EQ(editing.CursorRow(), 8);
  EXPECT_EQ(editing.CursorColumn(), 14);
  // The free-text line opens at column 1.
  Queue(console, std::string(1, kEnter));
  Alter(program);
  EXPECT_EQ(console.at_keys.back().CursorColumn(), 1);
  EXPECT_EQ(console.at_keys.back().CursorRow(), 9);
}

TEST_F(AlterTest, TonesFollowTheKindOfLine) {
  OpenList({Entry("ONE.ZIP", "first"), " free", Entry("GONE.ZIP", "missing")}, "SOUND\r\n");
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 1, present
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 2, free text
  const std::vector<std::pair<int, int>> expected = {{3000, 150}, {750, 150}};
  EXPECT_EQ(console.Tones(), expected);
}

TEST_F(AlterTest, MissingEntryIsLeftAlone) {
  for (const char* config : {"", "SOUND\r\n"}) {
    SCOPED_TRACE(config);
    OpenList({Entry("ONE.ZIP", "first"), Entry("GONE.ZIP", "missing")}, config);
    GoTo(2);
    const std::vector<std::string> before = console.Rows();
    const std::string line = Line(2);
    const std::size_t tones = console.Tones().size();
    Alter(program);
    EXPECT_EQ(Line(2), line);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 2);
    EXPECT_EQ(console.Rows(), before);
    EXPECT_EQ(console.Tones().size(), tones);
    EXPECT_EQ(console.KeysRead(), 0);
    ReleaseLineStore(program);
  }
}

TEST_F(AlterTest, LastLineStaysCurrent) {
  OpenList({" head", Entry("ONE.ZIP", "last one")});
  GoTo(2);
  Queue(console, "New " + std::string(1, kEnter));
  Alter(program);
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(Line(2), Padded("ONE.ZIP", 13) + Padded("New last one", 65));
  EXPECT_EQ(console.AttrAt(1, 8), 0x70);
  // Saved as a present entry: its first 60 characters.
  Leave();
  EXPECT_EQ(board.ReadLines("a/FILES.BBS")[1], Padded("ONE.ZIP      New last one", 60));
}

TEST_F(AlterTest, NameComesOnlyFromTheAlteredLine) {
  OpenList({Entry("ONE.ZIP", "first"), "ABCDEFGH.ZIP" + std::string(115, 'x')});
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 1, leaves its name part behind
  Queue(console, "Q" + std::string(1, kEnter));
  Alter(program);  // line 2, edited whole: typing goes in at its column 1
  EXPECT_EQ(Line(2), "QABCDEFGH.ZIP" + std::string(114, 'x'));
}

}  // namespace
}  // namespace quaylot
