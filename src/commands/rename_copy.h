// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_outcome.h"
#include "state/program.h"

namespace quaylot {

// R on the file menu: renames the current file in place over its name field.
void RenameEntry(Program& program);
// C on the file menu: copies the current file into a typed directory.
void CopyEntry(Program& program);
// "ABORTING! Cannot rename file to the same name...." for a second.
void ShowSameName(Program& program);

namespace file_commands {

// The refusal of a new name that is the old one or names another file.
CommandOutcome SameName();
// The name a rename gives the file when `typed` comes back from the field: the old name
// for an empty field, else the text in upper case without its trailing blanks.
std::string RenamedName(std::string_view old_name, std::string_view typed);
// Why a list line cannot hold `new_name` (as RenamedName gives it); nullopt when it can.
std::optional<std::string> NewNameRefusal(std::string_view new_name);
// The work of Rename: the current entry's file renamed to the name `typed` gives, and
// its line rewritten with it. A name no list line can hold is refused without a notice.
CommandOutcome RenameWork(Program& program, std::string_view typed);
// The work of Copy: the current entry's file copied into `target` (as typed at the
// prompt); no list changes.
CommandOutcome CopyWork(Program& program, std::string_view target);

}  // namespace file_commands
}  // namespace quaylot
