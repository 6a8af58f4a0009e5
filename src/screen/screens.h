// SPDX-License-Identifier: MIT
// The directory screen and the file screen with their panels.
#pragma once

#include "state/program.h"

namespace quaylot {

void DrawDirectoryLabels(Program& program);
void DrawDirectoryScreen(Program& program);
void DrawTitleBox(Program& program);
void DrawFileLabels(Program& program);
void DrawFileScreen(Program& program);
void ShowCurrentEntry(Program& program);
void RefreshInfoPanel(Program& program);

// Alt-I: switches InsertMode and shows it over the dashes of row 6 ("<INSERT>" in 13,
// or "--------" in 3), then gives back the window and cursor it found, in colour 3.
void ToggleInsertMode(Program& program);

// Selects the list window (columns 1 to 80, rows 7 to 21) and the prompt window
// (columns 1 to 78, rows 24 and 25).
void SelectListWindow(Program& program);
void SelectPromptWindow(Program& program);
// Cursor to column 1 of the current line's row in the list window.
void CursorToCurrentRow(Program& program);
// The current line's row in the list window (1 for its top line).
int CurrentRow(const Program& program);
// The list window selected and the cursor on the current line's row: where every
// command returns.
void ReturnToListWindow(Program& program);

}  // namespace quaylot
