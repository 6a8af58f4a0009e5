// SPDX-License-Identifier: MIT
// The 15-row list window: the current line, scrolling and the moves of the cursor keys.
#pragma once

#include "state/program.h"

namespace quaylot {

void DrawWindow(Program& program);
// The current line in the highlight (in move mode: the held line), cursor at its start.
void DrawCurrentHighlighted(Program& program);
void FitPageToList(Program& program);
void CursorUp(Program& program);
void CursorDown(Program& program);
void PageUp(Program& program);
void PageDown(Program& program);
void CursorHome(Program& program);
void CursorEnd(Program& program);
void AdvanceCursor(Program& program);
// Hands the scan code of an extended key to the moves above (the cursor keys of the
// menus and of move mode); other codes do nothing.
void DispatchNavigationKey(Program& program, std::uint8_t scan_code);

// The window positions kept across the menus.
void ResetView(Program& program);
void SaveView(Program& program);
void RestoreView(Program& program);
// Brings a restored view inside the list read since it was saved (QLT.DAT may have lost
// or gained directories meanwhile): the current line a line of the list, the window
// on it and as long as the list allows.
void FitViewToList(Program& program);

}  // namespace quaylot
