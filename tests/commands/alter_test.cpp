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

// Runs Alter against a list held by the fixture and checks what it stores, where it leaves the
// current line, and what it draws and sounds. A test lays out the board with OpenList, moves with
// GoTo unless the current line already suits, queues the keys, and then calls Alter, which takes
// them from the console. The keys have to be queued before the call, ending key included. Where
// Alter edits a line it steps on to the next one, so some tests call it repeatedly without moving.
// Loops that open a list per case call ReleaseLineStore before opening the next.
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
    // The extra configuration is passed on as it stands, so callers put the line end in it
    // themselves, as in "SOUND\r\n".
    board.WriteConfig({"a"}, "sale", extra_config);
    board.WriteList("a", lines);
    // Entries with these names count as present; GONE.ZIP is left out on purpose, for the tests
    // that need a missing file. LONGNAME1234 is the first twelve characters of
    // LONGNAME1234567.ZIP, which is how that longer line finds a file.
    for (const char* name : {"ONE.ZIP", "FOO.ZIP", "BAR.ZIP", "ABCDEFGH.ZIP", "MY FILE.ZIP", "ANIHERB .HRB",
                             "AB CDEFG.ZIP", "LONGNAME1234"})
      board.WriteFile(std::string("a/") + name, 10);
    // Opening comes last, when the configuration, the list and the files are all in place.
    Open("a");
  }
};

// Whatever the line, an Alter that ends with the text as it began leaves it byte for
// byte: nothing is moved, cut, joined to the name or flagged.
TEST_F(AlterTest, AnUneditedAlterLeavesTheLineByteForByte) {
  const std::string col14 = Entry("ONE.ZIP", "first");                  // DescColumn 14
  // Seven characters of name and nine blanks fill columns 1 to 16, so the description starts in
  // 17.
  const std::string col17 = "ONE.ZIP" + std::string(9, ' ') + "first";  // DescColumn 17
  const struct {
    const char* name;
    std::string first, line;
  } lines[] = {
      {"a description at the column", col14, "FOO.ZIP      Desc"},
      {"a description from column 16", col14, "FOO.ZIP        Desc text"},
      {"a word from column 13", col14, "FOO.ZIP     Word here"},
      {"a one-letter word in column 13", col14, "FOO.ZIP     X more"},
      {"text glued to a 12-character name", col14, "ABCDEFGH.ZIPglued desc here"},
      {"a name with a blank in it", col14, "MY FILE.ZIP  blank name"},
      {"a name padded inside, a sign in column 13", col14, "ANIHERB .HRB: herb"},
      {"text glued to a name with a blank", col14, "AB CDEFG.ZIPDesc"},
      {"a longer name than the field", col14, "LONGNAME1234567.ZIP long"},
      {"no description", col14, "BAR.ZIP"},
      {"a description longer than the field", col17, "FOO.ZIP" + std::string(9, ' ') + std::string(70, 'd')},
      {"a coloured description", col14, "FOO.ZIP      \x16\x01\x1e" "Cool \x16\x02" "blink"},
      {"an entry line without a blank", col14, "ABCDEFGH.ZIP" + std::string(115, 'x')},
      {"free text", col14, " Header"},
      {"free text with a bar", col14, "             | more about it"},
      {"a coloured header", col14, "\x16\x01\x1e== header =="},
      {"a full free-text line", col14, "-" + std::string(126, 'y')},
  };
  // In these keys a D is the Down key, not a letter, so text typed here must not contain one. The
  // last ending types two letters and takes both back with two backspaces, so the text ends as it
  // began.
  const struct {
    const char* name;
    std::string keys;
  } endings[] = {
      {"Enter", std::string(1, kEnter)},
      {"Down", "D"},
      {"Esc after typing", "XYZ" + std::string(1, kEsc)},
      {"typing undone", "AB\b\b" + std::string(1, kEnter)},
  };
  for (const auto& line : lines) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(line.name) + ", " + ending.name);
      OpenList({line.first, line.line, " after"});
      GoTo(2);
      // Taken from the loaded list, not from the table, so the comparison covers what Alter does
      // and not what loading does.
      const std::string before = Line(2);
      for (char key : ending.keys) {
        if (key == 'D') {
          console.Extended(scan::kDown);
        } else {
          console.Key(static_cast<std::uint8_t>(key));
        }
      }
      Alter(program);
      // An empty queue shows that the edit ran as far as its ending key.
      EXPECT_EQ(console.PendingKeys(), 0u);
      EXPECT_EQ(Line(2), before);
      // The current line moves on even after Esc; the " after" line is there to give it somewhere
      // to go.
      EXPECT_EQ(program.ListView.Current, 3);
      ReleaseLineStore(program);
    }
  }
}

struct AlterCase {
  const char* name;
  std::string first;  // the list's first line, a present entry that sets DescColumn
  std::string line;   // line 2, the one altered
  // Written in Queue's notation, so a Del or F1 here is one character of the string.
  std::string keys;
  std::string config;
  std::string stored;  // line 2 afterwards
};

// An edited description is stored from the list's description column, after the name
// field the file was found by.
TEST_F(AlterTest, WhatAnEditStores) {
  const std::string col14 = Entry("ONE.ZIP", "first");                  // DescColumn 14
  const std::string col17 = "ONE.ZIP" + std::string(9, ' ') + "first";  // DescColumn 17
  // With the five-character flag, Del leaves 126 y's and the flag would make 131 characters; the
  // line holds 127, so the last four y's are lost.
  const std::string free127 = "-" + std::string(126, 'y');
  const std::string enter(1, kEnter);
  // Entry lines are expected as the name padded up to the description column, then the text padded
  // to 65. "FOO.ZIP        Desc text" has its text at column 16; typing "New " in front stores
  // "New Desc text" from column 14, 78 characters in all. In the long description case, x and 60
  // of the 70 d's are kept and ten are cut.
  const std::vector<AlterCase> cases = {
      {"description from column 16 moves to 14", col14, "FOO.ZIP        Desc text", "New " + enter, "",
       PadRight("FOO.ZIP", 13) + PadRight("New Desc text", 65)},
      {"a word from column 13 starts the description", col14, "FOO.ZIP     Word here", "New " + enter, "",
       PadRight("FOO.ZIP", 13) + PadRight("New Word here", 65)},
      {"a one-letter word in column 13 is kept", col14, "FOO.ZIP     X more", "New " + enter, "",
       PadRight("FOO.ZIP", 13) + PadRight("New X more", 65)},
      {"text glued to a 12-character name is the description", col14, "ABCDEFGH.ZIPglued desc here", "New " + enter,
       "", PadRight("ABCDEFGH.ZIP", 13) + PadRight("New glued desc here", 65)},
      {"no description opens an empty field", col14, "BAR.ZIP", "New" + enter, "",
       PadRight("BAR.ZIP", 13) + PadRight("New", 65)},
      {"typing inserts into the description", col14, "FOO.ZIP      Desc", "New " + enter, "",
       PadRight("FOO.ZIP", 13) + PadRight("New Desc", 65)},
      {"a graphics character goes in", col14, "FOO.ZIP      Desc", "#" + enter, "",
       PadRight("FOO.ZIP", 13) + PadRight("\xDA" "Desc", 65)},
      {"description column 17", col17, "FOO.ZIP      Desc", "New " + enter, "",
       PadRight("FOO.ZIP", 16) + PadRight("New Desc", 65)},
      {"an edited long description is cut to the field", col17,
       "FOO.ZIP" + std::string(9, ' ') + std::string(70, 'd'), "x" + enter, "",
       PadRight("FOO.ZIP", 16) + PadRight("x" + std::string(60, 'd'), 65)},
      {"a name with a blank in it keeps its whole name field", col14, "MY FILE.ZIP  blank name", "New " + enter, "",
       PadRight("MY FILE.ZIP", 13) + PadRight("New blank name", 65)},
      {"a sign in column 13 stays in the description", col14, "ANIHERB .HRB: herb", "New " + enter, "",
       PadRight("ANIHERB .HRB", 13) + PadRight("New : herb", 65)},
      {"text glued to a name with a blank", col14, "AB CDEFG.ZIPDesc", "New " + enter, "",
       PadRight("AB CDEFG.ZIP", 13) + PadRight("New Desc", 65)},
      {"a longer name than the field: the field is the name", col14, "LONGNAME1234567.ZIP long", "New " + enter, "",
       PadRight("LONGNAME1234", 13) + PadRight("New 567.ZIP long", 65)},
      {"free text made to begin with a letter gets the flag", col14, " Header", "\x7f" + enter, "",
       PadRight(" Header", 127)},
      {"free text beginning with a sign stays", col14, " Header", "-" + enter, "", PadRight("- Header", 127)},
      {"free text beginning with a bar stays", col14, " Header", "\x7f|" + enter, "", PadRight("|Header", 127)},
      {"free text with a five-character flag", col14, " Header", "\x7f" + enter, "TEXTFLAG *****\r\n",
       PadRight("*****Header", 127)},
      {"a full line loses what the flag pushes out", col14, free127, "\x7f" + enter, "TEXTFLAG *****\r\n",
       "*****" + std::string(122, 'y')},
      {"an emptied free-text line stays empty", col14, " Hi", std::string(127, '\x7f') + enter, "",
       std::string(126, ' ')},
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
    // Cursor rows count from the top of the screen, not of the window: the third window row is 7 +
    // 2 = 9.
    EXPECT_EQ(program.screen().CursorRow(), 9);
    EXPECT_EQ(program.screen().CursorColumn(), 1);
    ReleaseLineStore(program);
  }
}

TEST_F(AlterTest, TheFieldAndTheIndicatorWhileEditing) {
  OpenList({Entry("ONE.ZIP", "first"), "FOO.ZIP        Desc", " free text", "ABCDEFGH.ZIPglued desc here"});
  GoTo(2);
  Queue(console, std::string(1, kEnter));
  Alter(program);
  // The console keeps the screen as it was at each key read. The last one shows the field still
  // open, which the screen after Alter no longer does.
  const Screen& editing = console.at_keys.back();
  EXPECT_EQ(editing.RowText(25).substr(31, 16), "<TEXT EDIT MODE>");
  EXPECT_EQ(editing.CursorRow(), 8);
  EXPECT_EQ(editing.CursorColumn(), 14);
  // A description that stood further right is shown in the field, where it is edited.
  EXPECT_EQ(editing.RowText(8).substr(0, 20), "FOO.ZIP      Desc   ");
  // The free-text line opens at column 1.
  Queue(console, std::string(1, kEnter));
  Alter(program);
  EXPECT_EQ(console.at_keys.back().CursorColumn(), 1);
  EXPECT_EQ(console.at_keys.back().CursorRow(), 9);
  // Text glued to a full name is the description the field holds, whole.
  Queue(console, std::string(1, kEnter));
  Alter(program);
  EXPECT_EQ(console.at_keys.back().RowText(10).substr(0, 30), "ABCDEFGH.ZIP glued desc here  ");
  EXPECT_EQ(console.at_keys.back().CursorColumn(), 14);
}

TEST_F(AlterTest, TonesFollowTheKindOfLine) {
  OpenList({Entry("ONE.ZIP", "first"), " free", Entry("GONE.ZIP", "missing")}, "SOUND\r\n");
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 1, present
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 2, free text
  // One tone for each Alter, and a different one for the present entry than for the free text.
  const std::vector<std::pair<int, int>> expected = {{3000, 150}, {750, 150}};
  EXPECT_EQ(console.Tones(), expected);
}

TEST_F(AlterTest, MissingEntryIsLeftAlone) {
  for (const char* config : {"", "SOUND\r\n"}) {
    SCOPED_TRACE(config);
    OpenList({Entry("ONE.ZIP", "first"), Entry("GONE.ZIP", "missing")}, config);
    GoTo(2);
    // Recorded after GoTo, so that the move's own redraw is not counted against Alter.
    const std::vector<std::string> before = console.Rows();
    const std::string line = Line(2);
    // Counted instead of expected to be zero, so tones made before Alter do not matter.
    const std::size_t tones = console.Tones().size();
    Alter(program);
    EXPECT_EQ(Line(2), line);
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(program.ListView.Current, 2);
    EXPECT_EQ(console.Rows(), before);
    EXPECT_EQ(console.Tones().size(), tones);
    // No key is queued either: Alter has to return without asking for one.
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
  EXPECT_EQ(Line(2), PadRight("ONE.ZIP", 13) + PadRight("New last one", 65));
  EXPECT_EQ(console.AttrAt(1, 8), 0x70);
  // Saved as a present entry: its first 60 characters.
  Leave();
  EXPECT_EQ(board.ReadLines("a/FILES.BBS")[1], PadRight("ONE.ZIP      New last one", 60));
}

TEST_F(AlterTest, NameComesOnlyFromTheAlteredLine) {
  // Twelve characters of name and 115 x's make a full line of 127 without a blank.
  OpenList({Entry("ONE.ZIP", "first"), "ABCDEFGH.ZIP" + std::string(115, 'x')});
  Queue(console, std::string(1, kEnter));
  Alter(program);  // line 1, leaves its name part behind
  Queue(console, "Q" + std::string(1, kEnter));
  Alter(program);  // line 2, edited whole: typing goes in at its column 1
  // The typed Q makes 128 characters, so the last x drops off the end: 1 + 12 + 114 = 127. ONE.ZIP
  // must not appear in front.
  EXPECT_EQ(Line(2), "QABCDEFGH.ZIP" + std::string(114, 'x'));
}

}  // namespace
}  // namespace quaylot
