// What the file commands share: the yes/no question and the notices on the prompt
// rows, the names a list line gives, and the placeholder a removed entry leaves.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot::file_commands {

// The prompt window cleared, `text` in yellow at `column` of its second row, then cyan.
void WritePrompt(Program& program, int column, std::string_view text);
// Reads one key press as a yes/no answer into LastKey (upper case); an extended key is
// one press (its scan code is read too) and declines. True only for "Y".
bool ReadYesNo(Program& program);
// `text` in light red on the second prompt row for a second, then the prompt window
// cleared and the colour back to cyan; the prompt window stays selected. With `clear`
// the rows are cleared first.
void ShowNotice(Program& program, std::string_view text, int column = 1, bool clear = true);
void ClearPromptRows(Program& program);

// The name field of an entry: its first 12 characters without trailing blanks.
std::string NameField(std::string_view line);
// The file an entry moves: the text before the line's first blank, at most 30 characters.
std::string MovedEntryName(std::string_view line);
// The list file of a directory.
FilePath ListFileOf(const Program& program, std::string_view dir);

// Whether the current line stands for no present file (NoFile 1).
bool CurrentHasNoFile(const Program& program);
// The current line becomes the removed-entry placeholder with `marker` as its size text.
void MarkCurrentRemoved(Program& program, std::string_view marker);

}  // namespace quaylot::file_commands
