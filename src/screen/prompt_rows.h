// SPDX-License-Identifier: MIT
// The prompt rows (columns 1 to 78 of rows 24 and 25): prompts, the yes/no question and
// the failure notice that every command and the list loads and saves show.
#pragma once

#include <cstdint>
#include <string_view>

#include "list/list_result.h"
#include "state/program.h"

namespace quaylot {

// The prompt window selected and cleared.
void ClearPromptRows(Program& program);
// The prompt window cleared, `text` in yellow at `column` of its second row, then cyan.
void WritePrompt(Program& program, int column, std::string_view text);
// Reads one key press as a yes/no answer into LastKey (upper case); an extended key is
// one press (its scan code is read too) and declines. True only for "Y".
bool ReadYesNo(Program& program);
// `text` in light red at `column` of the second prompt row (cut before the window's
// last cell, ending with "~" then) for a second, then the prompt rows cleared and the colour back to cyan;
// the prompt window stays selected. With `clear` the rows are cleared first.
void ShowNotice(Program& program, std::string_view text, int column = 1, bool clear = true);
// A notice that names a file: `text` on the first prompt row and the path (its end,
// when it is too long) on the second, in light red for a second; then it stays there
// (HeldNotice) until a menu's next key, drawn again over whatever screen comes first.
void ShowNoticeNaming(Program& program, std::string_view text, std::string_view path);
// Draws the held notice again, if there is one, and returns to the list window; the
// menus call it before they read a key.
void ShowHeldNotice(Program& program);
// Clears the prompt rows when they hold a message until the next key (PromptRowsHeld),
// and forgets the held notice; the key itself goes on to the menu.
void ReleasePromptRows(Program& program);
// What a list load is for, as its status says it.
enum class LoadStatus : std::uint8_t { kReading, kSorting };
// "Reading " or "Sorting ", the list file's name and "...." in blinking yellow at column
// 29 of the first prompt row, shown at once; then the cursor back at column 29 and the
// colour cyan, the prompt window still selected. A failed load leaves it there.
void ShowLoadStatus(Program& program, LoadStatus status);
// The notice of a failed list load or save (naming the rescue file the list went to,
// which Rescues then remembers); nothing when it worked.
void ShowListFailure(Program& program, const ListResult& result);

}  // namespace quaylot
