// SPDX-License-Identifier: MIT
#include "editor/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "support/key_text.h"
#include "text/text.h"

namespace quaylot {
namespace {

using testing::Ext;

// Checks the line editor key by key: its text, edit position, scrolling, drawing and the state it
// leaves in Program. The fixture holds an in-memory console, a Program on it and the current
// editor. Start draws a field and opens an edit, Press queues keys and hands them to the editor,
// and the tests then compare the editor's state and the screen cells with expected values. Insert
// mode, colours and graphics set live in Program and outlast an edit, so tests that depend on
// particular values set them before Start.
std::string Repeat(const std::string& keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

// Unqualified names are whole key strings ready for Press; the scan:: names are bare codes, and
// Ext turns one into the other.
const std::string kLeft = Ext(scan::kLeft), kRight = Ext(scan::kRight), kDel = Ext(scan::kDel);
const std::string kAltO = Ext(scan::kAltO), kAltB = Ext(scan::kAltB), kF1 = Ext(scan::kF1);
const std::string kEnter = "\r", kEsc = "\x1b", kBackspace = "\b";

// Where the callers put their fields: the prompt rows and the list window.
enum class Place { kPrompt, kList };

struct Field {
  Place place;
  // Column and row count from the window's corner, so row 5 of the list window is screen row 11.
  int column, row, max_length;
  EditMode mode;
};
const Field kHurlPrompt{Place::kPrompt, 23, 2, 40, EditMode::kPrompt};
const Field kRenameField{Place::kList, 1, 5, 12, EditMode::kPrompt};
// This field and the next differ only in mode, which lets one key sequence show what prompts do
// differently. Five characters are few enough to reach the limits quickly.
const Field kShortAlter{Place::kList, 14, 5, 5, EditMode::kTextEdit};
const Field kShortPrompt{Place::kList, 14, 5, 5, EditMode::kPrompt};
// Longer than the 78 columns shown, for the scrolling tests.
const Field kWholeLine{Place::kList, 1, 5, 127, EditMode::kTextEdit};

class EditorTest : public ::testing::Test {
 protected:
  // Draws the initial text as a caller does and starts an edit on it.
  LineEditor& Start(const Field& field, const std::string& initial) {
    Screen& screen = program_.screen();
    if (field.place == Place::kPrompt) {
      screen.Window(1, 24, 78, 25);
    } else {
      screen.Window(1, 7, 80, 21);
    }
    screen.TextColor(3);
    screen.TextBackground(0);
    screen.GotoXY(field.column, field.row);
    // Cut so that the drawing ends in column 78: from column 14 that leaves 65 characters.
    screen.Write(initial.substr(0, static_cast<std::size_t>(79 - field.column)));
    // Drawing moved the cursor, and the edit begins at position 1, so it goes back to the field's
    // first cell.
    screen.GotoXY(field.column, field.row);
    // This destroys the editor of an earlier Start, so a reference returned by that call must not
    // be used any more.
    editor_.emplace(program_, initial, field.column, field.row, field.max_length, field.mode);
    return *editor_;
  }

  // Feeds keys until they are used up or the edit ends.
  void Press(const std::string& keys) {
    console_.Type(keys);
    // The queue is checked first, since asking the editor for a key that is not there would throw
    // KeysExhausted. HandleKey returns false once the edit has ended.
    while (console_.PendingKeys() > 0 && editor_->HandleKey()) {
    }
    // An edit that ends too early leaves keys behind, which would otherwise leak into the next
    // Press.
    EXPECT_EQ(console_.PendingKeys(), 0u) << "keys left after the edit ended";
  }

  // Counted from the window's left edge; both windows used here start in column 1, so it is the
  // screen column too.
  int CursorX() const { return console_.screen().WhereX(); }
  // The field's row in screen coordinates, from screen column `from`.
  std::string ListRow(int row, int from, int to) const { return console_.Text(6 + row, from, to); }

  // The order matters: the program refers to the console and the editor to the program, so they
  // are built in this order and destroyed in reverse.
  MemoryConsole console_;
  Program program_{console_};
  std::optional<LineEditor> editor_;
};

struct KeyCase {
  const char* name;
  Field field;
  bool insert_mode;
  std::string initial;
  std::string keys;          // pressed before the checks
  std::string working;       // the working text then
  // None of these fields scroll, so the cursor is at the field's column + position - 1: position 5
  // in a field at column 14 gives 18.
  int position, cursor_x;    // edit position and cursor column in the window then
  std::string ending;        // the key that ends the edit
  // Enter and Down give the working text cut to max_length; Esc gives the initial text with the
  // same cut but without the padding.
  std::string result;
};

TEST_F(EditorTest, KeysChangeTextPositionAndCursor) {
  const std::string sale = "C:\\SALE";
  // The attribute is 14 + 1 * 16 = 30, or 0x1E. Below 32 it is written as 0x10 followed by the
  // value plus 0x80, here 0x9E.
  const std::string code30 = "\x16\x01\x10\x9E";  // yellow on blue: below 32, four bytes
  // The working text starts padded with blanks to max_length, so "ABC" becomes "ABC  " in a field
  // of five. It may grow during the edit and is cut only at the end: inserting X gives the six
  // characters "XABC  " and the result "XABC ".
  const std::vector<KeyCase> cases = {
      {"prompt Enter at once", kHurlPrompt, true, sale, "", PadRight(sale, 40), 1, 23, kEnter, PadRight(sale, 40)},
      {"prompt Esc at once", kHurlPrompt, true, sale, "", PadRight(sale, 40), 1, 23, kEsc, sale},
      {"Esc after typing brings the initial text back", kHurlPrompt, true, sale, "D:", PadRight("D:\\SALE", 40), 3, 25,
       kEsc, sale},
      {"Esc with an emptied text", kHurlPrompt, true, sale, Repeat(kDel, 40), "", 1, 23, kEsc, ""},
      {"Down ends like Enter", kHurlPrompt, true, sale, "X", PadRight("X:\\SALE", 40), 2, 24, Ext(scan::kDown),
       PadRight("X:\\SALE", 40)},
      {"Up, Home, End, PgUp, PgDn, Ins do nothing", kShortAlter, true, "ABC",
       Ext(scan::kUp) + Ext(scan::kHome) + Ext(scan::kEnd) + Ext(scan::kPgUp) + Ext(scan::kPgDn) + Ext(scan::kIns),
       "ABC  ", 1, 14, kEnter, "ABC  "},
      {"prompts overwrite whatever InsertMode says", kShortPrompt, true, "ABC", "X", "XBC  ", 2, 15, kEnter,
       "XBC  "},
      {"insert pushes past MaxLength, the result drops it", kShortAlter, true, "ABC", "X", "XABC  ", 2, 15, kEnter,
       "XABC "},
      {"overwrite in text edit mode", kShortAlter, false, "ABC", "X", "XBC  ", 2, 15, kEnter, "XBC  "},
      {"prompt Backspace leaves a blank", kShortPrompt, true, "ABC", kRight + kRight + kBackspace, "A C  ", 2, 15,
       kEnter, "A C  "},
      {"insert Backspace closes the gap", kShortAlter, true, "ABC", kRight + kRight + kBackspace, "AC  ", 2, 15,
       kEnter, "AC  "},
      {"overwrite Backspace leaves a blank", kShortAlter, false, "ABC", kRight + kRight + kBackspace, "A C  ", 2, 15,
       kEnter, "A C  "},
      {"Backspace on the first character does nothing", kShortAlter, true, "ABC", kBackspace, "ABC  ", 1, 14, kEnter,
       "ABC  "},
      {"Del closes the gap in every mode", kShortPrompt, true, "ABC", kRight + kDel, "AC  ", 2, 15, kEnter, "AC  "},
      {"refused bytes change nothing", kShortAlter, true, "ABC",
       std::string("[]^`~\x7f\x80\xc4\xff\x01\t\n\x16", 13) + Ext(0x01) + Ext(0x85) + Ext(0xFF), "ABC  ", 1, 14,
       kEnter, "ABC  "},
      {"Right stops at MaxLength", kShortAlter, true, "ABC", Repeat(kRight, 9), "ABC  ", 5, 18, kEnter, "ABC  "},
      {"Left stops at the first character", kShortAlter, true, "ABC", kRight + Repeat(kLeft, 3), "ABC  ", 1, 14,
       kEnter, "ABC  "},
      {"typing reaches MaxLength + 1, then stops", kShortAlter, false, "ABC", "vwxyz12", "vwxyz", 6, 19, kEnter,
       "vwxyz"},
      {"Alt-O below 32 inserts four bytes", kShortAlter, true, "ABC", kAltO, code30 + "ABC  ", 5, 18, kEnter,
       code30 + "A"},
      {"Alt-O in overwrite grows the text by three", kShortAlter, false, "ABC", kAltO, code30 + "BC  ", 5, 18, kEnter,
       code30 + "B"},
      {"Alt-O in a prompt overwrites one character too", kShortPrompt, true, "ABC", kAltO, code30 + "BC  ", 5, 18,
       kEnter, code30 + "B"},
      {"Alt-B inserts the blink code", kShortAlter, true, "ABC", kRight + kAltB, "A\x16\x02" "BC  ", 4, 17, kEnter,
       "A\x16\x02" "BC"},
      {"typing after a code goes on behind it", kShortAlter, false, "ABC", kAltO + "Q", code30 + "QC  ", 6, 19,
       kEnter, code30 + "Q"},
      {"F1 in set 1", kShortAlter, false, "ABC", kF1, "\xDA" "BC  ", 2, 15, kEnter, "\xDA" "BC  "},
      {"Alt-F2 then F1 in a prompt", kShortPrompt, true, "ABC", Ext(scan::kAltF1 + 1) + kF1 + Ext(scan::kF10),
       "\xC9\xCB" "C  ", 3, 16, kEnter, "\xC9\xCB" "C  "},
      {"Shift-, Ctrl-F, Alt-digits and Ctrl-arrows are ignored in prompts", kShortPrompt, true, "ABC",
       kRight + Ext(scan::kShiftF1) + Ext(scan::kCtrlF1) + Ext(scan::kAlt1) + Ext(scan::kCtrlLeft) +
           Ext(scan::kCtrlRight),
       "ABC  ", 2, 15, kEnter, "ABC  "},
      {"Ctrl-Right goes to MaxLength", kShortAlter, true, "ABC", Ext(scan::kCtrlRight), "ABC  ", 5, 18, kEnter,
       "ABC  "},
      {"Ctrl-Left goes back to the start", kShortAlter, true, "ABC", kRight + kRight + Ext(scan::kCtrlLeft), "ABC  ",
       1, 14, kEnter, "ABC  "},
      {"a long initial text stays whole until the end", kRenameField, true, "FILE0001.ZIP extra", "x",
       "xILE0001.ZIP extra", 2, 2, kEnter, "xILE0001.ZIP"},
      {"Esc cuts a long initial text to MaxLength", kRenameField, true, "FILE0001.ZIP extra", "x",
       "xILE0001.ZIP extra", 2, 2, kEsc, "FILE0001.ZIP"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All of this outlasts an edit, so each case sets it again. Without it the case that picks set
    // 2 would change what F1 types in a later one.
    program_.InsertMode = c.insert_mode;
    program_.GraphicsSet = 1;
    program_.Editor = EditorRecord{};
    // Yellow on blue, the colours that Alt-O must turn into code30.
    program_.Editor.EditForeground = 14;
    program_.Editor.EditBackground = 1;
    LineEditor& editor = Start(c.field, c.initial);
    Press(c.keys);
    // The checks come before the ending key, because the working text and the result may differ.
    EXPECT_FALSE(editor.Ended());
    EXPECT_EQ(editor.WorkingText(), c.working);
    EXPECT_EQ(editor.EditPosition(), c.position);
    EXPECT_EQ(CursorX(), c.cursor_x);
    Press(c.ending);
    EXPECT_TRUE(editor.Ended());
    EXPECT_EQ(editor.Result(), c.result);
  }
}

TEST_F(EditorTest, ColourCodeFormsFollowTheColours) {
  struct Colours {
    int foreground, background;
    std::string code;
  };
  // The value is foreground + 16 * background. 15 on 1 gives 31, the last value in the four-byte
  // form, and 0 on 2 gives 32, the first in the three-byte form. 15 on 4 gives 79, the byte 0x4F.
  for (const Colours& c : std::vector<Colours>{{14, 1, "\x16\x01\x10\x9E"},
                                               {15, 4, "\x16\x01\x4F"},
                                               {0, 0, std::string("\x16\x01\x10\x80", 4)},
                                               {15, 1, "\x16\x01\x10\x9F"},
                                               {0, 2, "\x16\x01\x20"},
                                               {15, 7, "\x16\x01\x7F"}}) {
    // Both colours in one number: 1401 stands for 14 on 1.
    SCOPED_TRACE(c.foreground * 100 + c.background);
    program_.InsertMode = true;
    program_.Editor.EditForeground = static_cast<std::uint8_t>(c.foreground);
    program_.Editor.EditBackground = static_cast<std::uint8_t>(c.background);
    Start(kShortAlter, "AB");
    Press(kAltO + kAltB);
    // The blink code follows the colour code, which shows that Alt-O left the edit position behind
    // what it inserted.
    EXPECT_EQ(editor_->WorkingText(), c.code + "\x16\x02" + "AB   ");
    // From position 1, a four-byte colour code and the two-byte blink code lead to 7, a three-byte
    // one to 6.
    EXPECT_EQ(editor_->EditPosition(), 1 + static_cast<int>(c.code.size()) + 2);
  }
}

// Alt-O with no room left keeps its code for the next character typed in the field.
TEST_F(EditorTest, CodePressedPastTheEndWaitsForTheNextCharacter) {
  program_.InsertMode = false;
  program_.Editor.EditForeground = 15;
  program_.Editor.EditBackground = 4;
  Start(kShortAlter, "ABCDE");
  // Four Rights reach position 5; the x overwrites E and moves on to 6, one past max_length, where
  // nothing more can be typed.
  Press(Repeat(kRight, 4) + "x");
  ASSERT_EQ(editor_->EditPosition(), 6);
  // The y is refused and dropped, while the code from Alt-O is kept for later.
  Press("y" + kAltO);
  EXPECT_EQ(editor_->WorkingText(), "ABCDx");
  EXPECT_TRUE(editor_->CodePending());
  // Back from position 6 to 4, onto the D.
  Press(kLeft + kLeft);
  EXPECT_TRUE(editor_->CodePending()) << "moving does not use the code up";
  Press("z");
  EXPECT_FALSE(editor_->CodePending());
  // The waiting code goes in instead of the z and, in overwrite mode, takes the place of D. That
  // makes 3 + 3 + 1 = 7 characters.
  EXPECT_EQ(editor_->WorkingText(), "ABC\x16\x01\x4F" "x");
  // Position 4 plus the three bytes of the code.
  EXPECT_EQ(editor_->EditPosition(), 7);
  Press(kEnter);
  // The cut to five counts bytes, code bytes included.
  EXPECT_EQ(editor_->Result(), "ABC\x16\x01");
}

// The field shows the raw text as it changes, and never more than its own cells.
TEST_F(EditorTest, FieldIsRedrawnOnItsOwnCells) {
  program_.InsertMode = true;
  Start(kShortAlter, "ABC");
  Press("X");
  EXPECT_EQ(ListRow(5, 13, 20), " XABC   ") << "columns 13 and 19 onwards untouched except the pushed text";
  // After the X the position is 2; Right moves it to 3, onto the B, which Del removes. The rest
  // moves left, and the cell where C stood has to be blanked.
  Press(kRight + kDel);
  EXPECT_EQ(ListRow(5, 14, 20), "XAC    ") << "the clearing blank wipes the moved character";
  EXPECT_EQ(CursorX(), 16);
  // In insert mode this removes the A, the character before the cursor, and closes the gap.
  Press(kBackspace);
  EXPECT_EQ(ListRow(5, 14, 20), "XC     ");
  EXPECT_EQ(CursorX(), 15);
}

// A line feed in a text handed to the editor would move the field's redraw down a row,
// on the bottom row of the list window even scroll it: it is not written.
TEST_F(EditorTest, LineFeedInTheTextStaysOffTheScreen) {
  Screen& screen = program_.screen();
  screen.Window(1, 7, 80, 21);
  // Row 14 is screen row 20, directly above the field on the window's bottom row; this text would
  // move if the window scrolled.
  screen.GotoXY(1, 14);
  screen.Write("the line above");
  const auto before = console_.Rows();
  // An empty text draws nothing; the call is needed only for the window, the colours and the
  // cursor.
  Start(Field{Place::kList, 14, 15, 20, EditMode::kTextEdit}, "");  // the caller's drawing is not at issue
  // Replaces that editor by one whose text holds the line feed, without drawing it first.
  editor_.emplace(program_, "AB\nCD", 14, 15, 20, EditMode::kTextEdit);
  // Removing the A forces the rest of the field, line feed included, to be drawn again.
  Press(kDel);
  // The line feed stays in the text, and with one character gone 19 of the 20 are left.
  EXPECT_EQ(editor_->WorkingText(), PadRight("B\nCD", 19));
  // The line feed takes up no cell, so C follows B directly.
  EXPECT_EQ(console_.Text(21, 14, 18), "BCD  ");
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(console_.Rows()[row - 1], before[row - 1]) << "row " << row;
}

TEST_F(EditorTest, WholeLineEditScrolls) {
  std::string line;
  // The characters repeat only after 90, more than the 78 shown, so a view that is off by one
  // column cannot match.
  for (int i = 0; i < 127; ++i) line += static_cast<char>('!' + i % 90);
  program_.InsertMode = false;
  Start(kWholeLine, line);
  const auto shown = [&] { return ListRow(5, 1, 78); };

  // From position 1 this reaches 78, the last column shown, still without scrolling.
  Press(Repeat(kRight, 77));
  EXPECT_EQ(CursorX(), 78);
  EXPECT_EQ(shown(), line.substr(0, 78));
  // One step further the view moves instead of the cursor. Position equals scroll offset plus
  // cursor column: 79 = 1 + 78.
  Press(kRight);
  EXPECT_EQ(editor_->EditPosition(), 79);
  EXPECT_EQ(editor_->ScrollOffset(), 1);
  EXPECT_EQ(CursorX(), 78);
  EXPECT_EQ(shown(), line.substr(1, 78));

  Press("#");  // typing in column 78 scrolls one on and stays there
  EXPECT_EQ(editor_->EditPosition(), 80);
  EXPECT_EQ(editor_->ScrollOffset(), 2);
  EXPECT_EQ(CursorX(), 78);
  std::string typed = line;
  // Position 79 is index 78 of the string.
  typed[78] = '#';
  EXPECT_EQ(shown(), typed.substr(2, 78));

  // The cursor crosses the whole field, from position 80 to 3, before the view has to move.
  Press(Repeat(kLeft, 77));
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(editor_->ScrollOffset(), 2);
  Press(kLeft);  // Left in column 1 scrolls back by one
  EXPECT_EQ(editor_->ScrollOffset(), 1);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(shown(), typed.substr(1, 78));

  Press(Ext(scan::kCtrlRight));
  EXPECT_EQ(editor_->EditPosition(), 127);
  EXPECT_EQ(CursorX(), 78);
  // Position 127 in column 78 means an offset of 127 - 78 = 49.
  EXPECT_EQ(shown(), typed.substr(49, 78));

  Press(Ext(scan::kCtrlLeft));
  EXPECT_EQ(editor_->EditPosition(), 1);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(shown(), typed.substr(0, 78));
  Press(kEnter);
  EXPECT_EQ(editor_->Result(), typed);
}

// Backspace in column 1 of a scrolled line takes the character hidden on the left: the
// view scrolls back by one, as Left does, so the cursor stays on the edit position and
// what is typed next shows under it.
TEST_F(EditorTest, BackspaceInColumnOneOfAScrolledLineScrollsBack) {
  std::string line;
  for (int i = 0; i < 127; ++i) line += static_cast<char>('a' + i % 26);
  for (const bool insert : {true, false}) {
    SCOPED_TRACE(insert ? "insert" : "overwrite");
    program_.InsertMode = insert;
    Start(kWholeLine, line);
    // 90 Rights reach position 91 with an offset of 91 - 78 = 13; 77 Lefts then bring the cursor
    // to column 1, on position 14.
    Press(Repeat(kRight, 90) + Repeat(kLeft, 77));
    ASSERT_EQ(editor_->ScrollOffset(), 13);
    ASSERT_EQ(CursorX(), 1);
    Press(kBackspace);
    EXPECT_EQ(editor_->EditPosition(), 13);
    EXPECT_EQ(editor_->ScrollOffset(), 12);
    EXPECT_EQ(CursorX(), 1);
    std::string edited = line;
    if (insert) {
      // The character before position 14 is position 13, index 12; insert mode removes it,
      // overwrite mode blanks it.
      edited.erase(12, 1);
    } else {
      edited[12] = ' ';
    }
    EXPECT_EQ(ListRow(5, 1, 78), edited.substr(12, 78));
    // Shows that the screen and the text agree: the new character appears in column 1, where the
    // cursor stood.
    Press("#");
    EXPECT_EQ(ListRow(5, 1, 1), "#");
    EXPECT_EQ(CursorX(), 2);
    Press(kEsc);
  }
}

// Ctrl-Right blanks the whole field before it shows the end, so a shortened line
// leaves nothing of the view it jumped from.
TEST_F(EditorTest, WholeLineJumpsClearTheField) {
  std::string line;
  for (int i = 0; i < 127; ++i) line += static_cast<char>('a' + i % 26);
  Start(kWholeLine, line);
  // Del closes the gap in both modes, so insert mode need not be set; 127 - 60 = 67 characters
  // remain.
  Press(Repeat(kDel, 60));
  const std::string rest = line.substr(60);
  ASSERT_EQ(editor_->WorkingText(), rest);
  Press(Ext(scan::kCtrlRight));
  // The jump goes to position 127 even in a shorter text, so the view starts at offset 49: the
  // last 18 of the 67 characters show, and 60 blanks follow.
  EXPECT_EQ(ListRow(5, 1, 78), PadRight(rest.substr(49), 78));
  Press(Ext(scan::kCtrlLeft));
  EXPECT_EQ(ListRow(5, 1, 78), PadRight(rest, 78));
}

// A code typed in column 78 scrolls by its whole length, so the cursor stays put.
TEST_F(EditorTest, CodeTypedInColumn78ScrollsByItsLength) {
  program_.InsertMode = true;
  program_.Editor.EditForeground = 15;
  program_.Editor.EditBackground = 4;
  Start(kWholeLine, std::string(127, '.'));
  Press(Repeat(kRight, 77) + kAltO);
  // The position goes from 78 to 81, and 81 - 78 = 3.
  EXPECT_EQ(editor_->ScrollOffset(), 3);
  EXPECT_EQ(editor_->EditPosition(), 81);
  EXPECT_EQ(CursorX(), 78);
  // With offset 3 these columns show positions 78 to 81: the three bytes of the code and the dot
  // after it.
  EXPECT_EQ(ListRow(5, 75, 78), "\x16\x01O.");
}

// A code typed a column or two before column 78 would end past it: the line scrolls
// just as far, so the cursor stays in the field and what is typed next shows.
TEST_F(EditorTest, CodeTypedNearColumn78ScrollsSoTheCursorStaysInTheField) {
  struct Case {
    int foreground, background, column;
    std::string code;
  };
  // 8 on 0 gives a value below 32 and so four bytes, 15 on 4 gives three. Both codes end at
  // position 80: 76 + 4 and 77 + 3.
  for (const Case& c : {Case{8, 0, 76, "\x16\x01\x10\x88"}, Case{15, 4, 77, "\x16\x01O"}}) {
    SCOPED_TRACE(c.column);
    program_.InsertMode = true;
    program_.Editor.EditForeground = static_cast<std::uint8_t>(c.foreground);
    program_.Editor.EditBackground = static_cast<std::uint8_t>(c.background);
    Start(kWholeLine, std::string(127, '.'));
    Press(Repeat(kRight, c.column - 1) + kAltO);
    const int length = static_cast<int>(c.code.size());
    EXPECT_EQ(editor_->EditPosition(), c.column + length);
    // Only the part beyond column 78 is scrolled, here 80 - 78 = 2 columns.
    EXPECT_EQ(editor_->ScrollOffset(), c.column + length - 78);
    EXPECT_EQ(CursorX(), 78);
    // The code ends just left of the cursor: columns 74 to 77 for four bytes, 75 to 77 for three.
    EXPECT_EQ(ListRow(5, 78 - length, 77), c.code);
    Press("#");
    // Typing in column 78 scrolls one more, so the new character ends up beside the cursor.
    EXPECT_EQ(ListRow(5, 77, 77), "#");
    EXPECT_EQ(CursorX(), 78);
    Press(kEsc);
  }
}

// Colour codes lengthen a prompt's text past the 78-column prompt window; writing its
// last column would wrap and scroll both prompt rows.
TEST_F(EditorTest, LongPromptTextNeverScrollsThePromptRows) {
  Screen& screen = program_.screen();
  screen.Window(1, 24, 78, 25);
  screen.Write("Hurl to where?");
  const std::string row24 = console_.Text(24, 1, 80);
  program_.Editor.EditForeground = 15;
  program_.Editor.EditBackground = 4;
  Start(kHurlPrompt, "C:\\SALE");
  // In each round the code replaces one character by three, and three Lefts return to the start.
  // Twelve rounds make 40 + 24 = 64 characters, and Del leaves 63.
  Press(Repeat(kAltO + kLeft + kLeft + kLeft, 12) + kDel);
  ASSERT_EQ(editor_->WorkingText().size(), 63u);
  EXPECT_EQ(console_.Text(24, 1, 80), row24);
  // Columns 23 to 77 hold 55 characters; the other 8 stay in the text but are not shown.
  EXPECT_EQ(console_.Text(25, 23, 77), editor_->WorkingText().substr(0, 55));
  EXPECT_EQ(console_.Text(25, 78, 80), "   ") << "the window's last column is never written";
  EXPECT_EQ(screen.WindowTop(), 24);
  EXPECT_EQ(CursorX(), 23);
  Press(kEnter);
  EXPECT_EQ(editor_->Result(), editor_->WorkingText().substr(0, 40));
}

TEST_F(EditorTest, AltITogglesTheIndicatorOnRow6AndComesBack) {
  Screen& screen = program_.screen();
  program_.MenuState = Menu::kFiles;  // Hurl's prompt is on the file screen
  program_.InsertMode = true;
  Start(kHurlPrompt, "C:\\SALE");
  // Right first, so that the cursor is not on the field's first cell and a wrong return would be
  // noticed.
  Press(kRight + Ext(scan::kAltI));
  EXPECT_FALSE(program_.InsertMode);
  EXPECT_EQ(console_.Text(6, 40, 47), "--------");
  EXPECT_EQ(console_.AttrAt(40, 6), 0x03);
  // Row 6 lies outside the prompt window, so after drawing there the editor has to bring back the
  // window, the cursor and the colour.
  EXPECT_EQ(screen.WindowTop(), 24);
  EXPECT_EQ(screen.WindowRight(), 78);
  EXPECT_EQ(CursorX(), 24);
  EXPECT_EQ(screen.WhereY(), 2);
  Press(Ext(scan::kAltI));
  EXPECT_TRUE(program_.InsertMode);
  EXPECT_EQ(console_.Text(6, 40, 47), "<INSERT>");
  EXPECT_EQ(console_.AttrAt(40, 6), 0x0D);
  // Only the low four bits hold the foreground; it must not remain the indicator's colour.
  EXPECT_EQ(screen.TextAttr() & 0x0F, 3) << "the field goes on in cyan";
  Press("Z");
  EXPECT_EQ(editor_->WorkingText(), PadRight("CZ\\SALE", 40)) << "a prompt still overwrites";
  EXPECT_EQ(console_.Text(25, 23, 29), "CZ\\SALE");
}

// The colour keys change the lasting editor state and redraw the indicator; prompts
// ignore them, and Alt-F in a prompt changes the set without drawing.
TEST_F(EditorTest, ColourAndSetKeysKeepTheirStateAcrossEdits) {
  Start(kHurlPrompt, "C:\\SALE");
  const auto before = console_.Rows();
  // Shift-F3 would choose a foreground and Alt-F2 a graphics set; in a prompt only the second
  // takes effect.
  Press(Ext(scan::kShiftF1 + 2) + Ext(scan::kAltF1 + 1));
  // Still the value a new Program starts with.
  EXPECT_EQ(program_.Editor.EditForeground, 3);
  EXPECT_EQ(program_.GraphicsSet, 2);
  EXPECT_EQ(console_.Rows(), before);
  Press(kEnter);

  Start(kShortAlter, "ABC");
  // Shift-F1 stands for colour 0, so Shift-F3 is 2, green.
  Press(Ext(scan::kShiftF1 + 2));
  EXPECT_EQ(program_.Editor.EditForeground, 2);
  EXPECT_EQ(program_.Editor.EditForegroundName, "green");
  EXPECT_EQ(console_.Text(25, 1, 14), "green on black");
  EXPECT_EQ(console_.AttrAt(1, 25), 0x02);
  // Ctrl-F1 starts at colour 8, so Ctrl-F8 is 15; Alt-1 starts at background 0, so Alt-6 is 5.
  // Together they give the attribute 5 * 16 + 15 = 0x5F.
  Press(Ext(scan::kCtrlF1 + 7) + Ext(scan::kAlt1 + 5));
  EXPECT_EQ(program_.Editor.EditForeground, 15);
  EXPECT_EQ(program_.Editor.EditBackground, 5);
  EXPECT_EQ(console_.Text(25, 1, 16), "white on magenta");
  EXPECT_EQ(console_.AttrAt(1, 25), 0x5F);
  // The cast matters because char may be signed, and 0xC9 would then compare as a negative number.
  EXPECT_EQ(static_cast<std::uint8_t>(console_.Text(25, 60, 60)[0]), 0xC9) << "set 2 chosen in the prompt";
  Press(Ext(scan::kAltF1 + 9));
  EXPECT_EQ(program_.GraphicsSet, 10);
  EXPECT_EQ(static_cast<std::uint8_t>(console_.Text(25, 60, 60)[0]), 0xE3);
  EXPECT_EQ(CursorX(), 14) << "the cursor stays on the edit position";
  EXPECT_EQ(program_.screen().WindowTop(), 7);
  // The q is inserted, not written over the A: the test relies on the insert mode a new Program
  // starts with.
  Press("q" + kEnter);
  EXPECT_EQ(editor_->Result(), "qABC ");

  Start(kShortAlter, "ABC");
  Press(kAltO + kEnter);
  // The three bytes of the code push the text along, and the cut to five leaves only A and B of
  // it.
  EXPECT_EQ(editor_->Result(), "\x16\x01\x5F" "AB") << "the colours chosen last time";
}

TEST_F(EditorTest, EditLineReadsUntilTheEnd) {
  program_.screen().Window(1, 24, 78, 25);
  program_.screen().GotoXY(16, 2);
  console_.Type("NEW" + Ext(scan::kF1) + kEnter + "left over");
  // N, E and W overwrite OLD, and F1 puts the first character of set 1 over the blank.
  EXPECT_EQ(EditLine(program_, "OLD TEXT", 16, 2, 40, EditMode::kPrompt), PadRight("NEW\xDA" "TEXT", 40));
  // EditLine stops at Enter and leaves the nine characters of "left over" in the queue.
  EXPECT_EQ(console_.PendingKeys(), 9u);
  // Esc queues up behind those nine, so the next edit first types them and then drops them for the
  // initial text.
  console_.Type(kEsc);
  EXPECT_EQ(EditLine(program_, "OLD TEXT", 16, 2, 40, EditMode::kPrompt), "OLD TEXT");
}

}  // namespace
}  // namespace quaylot
