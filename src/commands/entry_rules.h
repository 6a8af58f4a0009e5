// What the file commands share about entries: the names a list line gives, whether the
// current entry stands for a file, and the placeholder a removed entry leaves.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot::file_commands {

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
