#include "editor/edit_mode_bar.h"

#include <string>

#include "editor/graphics_sets.h"

namespace quaylot {

void ShowEditModeBar(Program& program) {
  Screen& screen = program.screen();
  const int cursor_x = screen.WhereX();
  const int cursor_y = screen.WhereY();

  // Column 79 is the window's edge, so the last character (column 78) never wraps.
  screen.Window(1, 24, 79, 25);

  // Background 15 keeps only its low three bits: black on light grey.
  screen.TextColor(0);
  screen.TextBackground(15);
  for (int digit = 1; digit <= 9; ++digit) {
    screen.GotoXY(58 + 2 * digit, 1);
    screen.Write(std::string(1, static_cast<char>('0' + digit)));
  }
  screen.GotoXY(78, 1);
  screen.Write("0");

  screen.TextColor(14);
  screen.TextBackground(0);
  screen.GotoXY(32, 2);
  screen.Write("<TEXT EDIT MODE>");
  screen.GotoXY(1, 2);
  screen.Write(std::string(25, ' '));

  const EditorRecord& editor = program.Editor;
  // A pair of equal colours would be unreadable: show it light grey on black.
  if (editor.EditForeground == editor.EditBackground) {
    screen.TextColor(7);
    screen.TextBackground(0);
  } else {
    screen.TextColor(editor.EditForeground);
    screen.TextBackground(editor.EditBackground);
  }
  screen.GotoXY(1, 2);
  screen.Write(editor.EditForegroundName.str() + " on " + editor.EditBackgroundName.str());

  if (program.GraphicsSet >= 1 && program.GraphicsSet <= kGraphicsSets) {
    std::string characters;
    for (int key = 1; key <= 10; ++key) {
      if (key > 1) characters += ' ';
      characters += static_cast<char>(GraphicsCharacter(program.GraphicsSet, key));
    }
    screen.GotoXY(60, 2);
    screen.Write(characters);
  }

  screen.Window(1, 7, 80, 21);
  screen.TextBackground(0);
  screen.TextColor(3);
  screen.GotoXY(cursor_x, cursor_y);
}

}  // namespace quaylot
