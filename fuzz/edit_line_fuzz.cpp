// SPDX-License-Identifier: MIT
// Random key sequences into the line editor, in the fields its callers use: the edit
// must keep its lengths and draw only on the field's row and the indicator rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/line_editor.h"
#include "console/memory_console.h"

namespace {

// The column and row count from the corner of the window that prompt_window picks, not from the
// screen's corner. max_length is the bound the edited result is held to at the end.
struct FieldShape {
  bool prompt_window;
  int column, row, max_length;
  quaylot::EditMode mode;
};

// Hurl, Find, Rename, Alter of a description and Alter of a whole line.
constexpr FieldShape kShapes[] = {
    {true, 23, 2, 40, quaylot::EditMode::kPrompt},   {true, 16, 2, 40, quaylot::EditMode::kPrompt},
    {false, 1, 8, 12, quaylot::EditMode::kPrompt},   {false, 14, 15, 64, quaylot::EditMode::kTextEdit},
    {false, 20, 1, 58, quaylot::EditMode::kTextEdit}, {false, 1, 3, 127, quaylot::EditMode::kTextEdit},
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quaylot;
  // Three bytes choose the set-up: the shape, the length of the starting text, and the insert mode
  // with the graphics set. What follows them is typed as keys.
  if (size < 3) return 0;
  const FieldShape& shape = kShapes[data[0] % (sizeof kShapes / sizeof kShapes[0])];
  // Up to 199 characters, more than any shape's max_length, so the editor is also started with
  // text too long for its field.
  const std::size_t initial_length = data[1] % 200;
  MemoryConsole console;
  Program program(console);
  program.InsertMode = (data[2] & 1) != 0;
  // Stays within 1 to 10, the range checked again after the edit: a third byte of 21 gives 21 >> 1
  // = 10, 10 % 10 = 0, so set 1.
  program.GraphicsSet = static_cast<std::uint8_t>(1 + (data[2] >> 1) % 10);
  data += 3;
  size -= 3;

  std::string initial;
  for (std::size_t i = 0; i < initial_length; ++i) initial += static_cast<char>('A' + i % 26);
  for (std::size_t i = 0; i < size; ++i) console.Key(data[i]);

  Screen& screen = console.screen();
  if (shape.prompt_window) {
    screen.Window(1, 24, 78, 25);
  } else {
    screen.Window(1, 7, 80, 21);
  }
  screen.GotoXY(shape.column, shape.row);
  // Window rows count from 1, hence the - 1: row 8 in the window that starts at 7 is screen row
  // 14.
  const int field_row = screen.WindowTop() + shape.row - 1;
  // Copied before the editor is constructed, so that anything drawn from then on shows up in the
  // comparison below.
  const Screen before = screen;

  LineEditor editor(program, initial, shape.column, shape.row, shape.max_length, shape.mode);
  // Input that runs out in the middle of an edit is a normal end; the checks below still apply to
  // the half-finished edit.
  try {
    while (editor.HandleKey()) {
      Check(editor.WorkingText().size() <= 255);
    }
  } catch (const KeysExhausted&) {
  }
  Check(editor.WorkingText().size() <= 255);
  Check(editor.Result().size() <= static_cast<std::size_t>(shape.max_length));
  Check(program.Editor.EditForeground <= 15 && program.Editor.EditBackground <= 7);
  Check(program.GraphicsSet >= 1 && program.GraphicsSet <= 10);

  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == field_row || row == 6 || row == 24 || row == 25) continue;
    for (int column = 1; column <= kScreenColumns; ++column) Check(screen.At(column, row) == before.At(column, row));
  }
  return 0;
}
