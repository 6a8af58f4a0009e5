// SPDX-License-Identifier: MIT
#include "editor/edit_mode_bar.h"

#include <string>

#include "editor/graphics_sets.h"
#include "state/screen_layout.h"

namespace quaylot {

// Redraws the two indicator rows from the program's editor colours and graphics set. Everything
// inside the block runs under a guard that brings the caller's screen state back.
void ShowEditModeBar(Program& program) {
  Screen& screen = program.screen();
  {
    // Drawn in passing: the list window, where the edit runs, and its cursor come back.
    const ScreenStateGuard keep(screen);
    screen.Window(region::kIndicatorRows);

    SetColour(screen, Colour::kIndicatorDigits);
    // Digit 1 lands in column 60 and 9 in column 76; with 0 at 78, each stands over its key's
    // character in the row below.
    for (int digit = 1; digit <= 9; ++digit) {
      screen.GotoXY(58 + 2 * digit, 1);
      screen.Write(std::string(1, static_cast<char>('0' + digit)));
    }
    screen.GotoXY(78, 1);
    screen.Write("0");

    SetColour(screen, Colour::kLabel);
    screen.GotoXY(32, 2);
    screen.Write("<TEXT EDIT MODE>");
    // Wipes a longer pair drawn before: "lt magenta on magenta" takes 21 cells. Done before the
    // pair's own colours are set, so the leftover cells keep the label's.
    screen.GotoXY(1, 2);
    screen.Write(std::string(25, ' '));

    const EditorRecord& editor = program.Editor;
    // A pair of equal colours would be unreadable.
    if (editor.EditForeground == editor.EditBackground) {
      SetColour(screen, Colour::kEqualPair);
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
  }
  // Set after the block, or the guard would undo it.
  SetColour(screen, Colour::kText);
}

}  // namespace quaylot
