// SPDX-License-Identifier: MIT
// Long random key sequences, bad bytes included, into the fields the callers use: the
// lengths hold and nothing is drawn outside the field's row, row 6 and, in text edit
// mode, the indicator rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/line_editor.h"
#include "console/memory_console.h"

namespace quaylot {
namespace {

// Runs LineEditor on long seeded random key streams, once per field shape and insert mode, on a
// screen filled with marked cells. RandomKeys builds the stream from weighted kinds of keys, and
// the test opens edit after edit on it, each starting from the text the last one returned. One
// Program serves all edits of a combination, so insert mode, colours and graphics set carry over
// between them. At the end the screen is compared cell by cell with a copy taken before the first
// key.
struct Shape {
  const char* name;
  // True puts the field in the two prompt rows, false in the list window; column and row count
  // from that window's corner.
  bool prompt_window;
  int column, row, max_length;
  EditMode mode;
};

// The two descriptions end in column 77 (14 + 64 - 1 and 20 + 58 - 1), while 127 characters cannot
// fit on a row, so that field has to scroll.
const std::vector<Shape> kShapes = {
    {"Hurl prompt", true, 23, 2, 40, EditMode::kPrompt},
    {"Find prompt", true, 16, 2, 40, EditMode::kPrompt},
    {"Rename field", false, 1, 15, 12, EditMode::kPrompt},
    {"Alter description", false, 14, 1, 64, EditMode::kTextEdit},
    {"Alter description at column 20", false, 20, 8, 58, EditMode::kTextEdit},
    {"Alter whole line", false, 1, 15, 127, EditMode::kTextEdit},
};

// Down is left out on purpose: it ends an edit as Enter does, and ends are meant to stay rare.
const std::vector<std::uint8_t> kEditorScans = [] {
  std::vector<std::uint8_t> codes = {scan::kAltI, scan::kAltO,   scan::kAltB,      scan::kLeft,
                                     scan::kRight, scan::kDel,   scan::kCtrlLeft,  scan::kCtrlRight,
                                     scan::kUp,    scan::kHome,  scan::kEnd,       scan::kIns};
  // Each family of ten keys has consecutive codes, so i = 9 gives F10 from kF1.
  for (int i = 0; i < 10; ++i) {
    codes.push_back(static_cast<std::uint8_t>(scan::kF1 + i));
    codes.push_back(static_cast<std::uint8_t>(scan::kShiftF1 + i));
    codes.push_back(static_cast<std::uint8_t>(scan::kCtrlF1 + i));
    codes.push_back(static_cast<std::uint8_t>(scan::kAltF1 + i));
    codes.push_back(static_cast<std::uint8_t>(scan::kAlt1 + i));
  }
  return codes;
}();

// Mostly typing, moving and colour keys, with every other byte and scan code mixed
// in, and now and then an end of the edit (one key in two hundred).
std::string RandomKeys(std::mt19937& random, int count) {
  std::string keys;
  std::uniform_int_distribution<int> percent(0, 199), byte(0, 255);
  std::uniform_int_distribution<int> printable(32, 126), high(127, 255), control(1, 31);
  std::uniform_int_distribution<std::size_t> editor_scan(0, kEditorScans.size() - 1);
  for (int i = 0; i < count; ++i) {
    // In two hundredths: colour codes are common enough to lengthen the text.
    const int p = percent(random) / 2;
    // A fresh draw, independent of p, so that ends come at one key in two hundred.
    if (percent(random) == 0) {
      // The parity of the bytes so far picks Enter or Esc without another draw.
      keys += keys.size() % 2 == 0 ? std::string("\r") : std::string("\x1b");
    } else if (p < 10) {
      // A zero byte announces an extended key, so one pass of the loop may add two bytes.
      keys += '\0';
      keys += static_cast<char>(p < 7 ? scan::kAltO : scan::kAltB);
    } else if (p < 40) {
      keys += static_cast<char>(printable(random));
    } else if (p < 45) {
      keys += static_cast<char>(high(random));
    } else if (p < 50) {
      const int c = control(random);
      // Enter (13) and Esc (27) become Backspace, which keeps them from ending edits more often
      // than planned.
      keys += static_cast<char>(c == 13 || c == 27 ? 8 : c);
    } else if (p < 85) {
      keys += '\0';
      keys += static_cast<char>(kEditorScans[editor_scan(random)]);
    } else {
      keys += '\0';
      const int code = byte(random);
      // Down is swapped for Right for the same reason.
      keys += static_cast<char>(code == scan::kDown ? scan::kRight : code);
    }
  }
  return keys;
}

TEST(LineEditorStormTest, RandomKeysKeepLengthsAndStayInTheField) {
  for (const Shape& shape : kShapes) {
    for (bool insert_mode : {true, false}) {
      SCOPED_TRACE(std::string(shape.name) + (insert_mode ? ", insert" : ", overwrite"));
      MemoryConsole console;
      Program program(console);
      program.InsertMode = insert_mode;
      Screen& screen = console.screen();
      // Every cell distinct from what the editor writes, so any stray write shows.
      for (int row = 1; row <= kScreenRows; ++row) {
        screen.Window(1, row, kScreenColumns, row);
        // The attribute differs from row to row, 0x41 on row 1 and 0x42 on row 2, so a scroll
        // shows although all rows hold the same character.
        screen.SetTextAttr(static_cast<std::uint8_t>(0x40 + row));
        // One column short, because a character in the last column would wrap and scroll the
        // one-row window.
        screen.Write(std::string(kScreenColumns - 1, '#'));
      }
      if (shape.prompt_window) {
        screen.Window(1, 24, 78, 25);
      } else {
        screen.Window(1, 7, 80, 21);
      }
      // Window row to screen row: 24 + 2 - 1 = 25 for a prompt, 7 + 15 - 1 = 21 for the last list
      // row.
      const int field_row = screen.WindowTop() + shape.row - 1;
      const Screen before = screen;

      // A fixed seed per combination, such as 23081 for the Hurl prompt in insert mode, makes a
      // failure repeatable.
      std::mt19937 random(static_cast<unsigned>(shape.column * 1000 + shape.max_length * 2 + insert_mode));
      console.Type(RandomKeys(random, 20000));
      std::string text(static_cast<std::size_t>(shape.max_length), 'a');
      int edits = 0;
      while (console.PendingKeys() > 1) {
        screen.GotoXY(shape.column, shape.row);
        LineEditor editor(program, text, shape.column, shape.row, shape.max_length, shape.mode);
        // During an edit the text may outgrow max_length but not 255 characters. Running out of
        // keys throws, and the unfinished edit is then asked for its result like the others.
        try {
          while (editor.HandleKey()) ASSERT_LE(editor.WorkingText().size(), 255u);
        } catch (const KeysExhausted&) {
        }
        text = editor.Result();
        ASSERT_LE(text.size(), static_cast<std::size_t>(shape.max_length));
        ++edits;
      }
      // About a hundred ends are expected in 20000 keys; this catches a run that stayed in a few
      // edits and tested little.
      EXPECT_GT(edits, 10);
      EXPECT_GE(program.GraphicsSet, 1);
      EXPECT_LE(program.GraphicsSet, 10);

      const bool indicator = shape.mode == EditMode::kTextEdit;
      for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
          // Row 6 may change in all modes because Alt-I draws its indicator there.
          const bool may_change = row == 6 || (indicator && row >= 24) ||
                                  (row == field_row && column >= shape.column && column <= 79);
          if (may_change) continue;
          const Cell now = screen.At(column, row), was = before.At(column, row);
          ASSERT_TRUE(now == was) << "column " << column << " row " << row << " now " << int{now.ch} << "/"
                                  << int{now.attr} << ", was " << int{was.ch} << "/" << int{was.attr};
        }
      }
    }
  }
}

}  // namespace
}  // namespace quaylot
