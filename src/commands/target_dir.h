// SPDX-License-Identifier: MIT
// The typed target directory of Hurl and Copy, and the checks made on a target before
// anything is copied into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "list/list_append.h"
#include "platform/files.h"
#include "state/program.h"

namespace quaylot::file_commands {

// Shows `prompt` and the previous target on the second prompt row and lets the
// operator edit the target (Esc keeps it); returns it without trailing blanks and one
// trailing separator, as typed otherwise.
std::string AskTargetDirectory(Program& program, std::string_view prompt, std::string_view previous);
// A target as the prompt gives it back: without trailing blanks and one trailing
// separator.
std::string TargetAsTyped(std::string_view typed);
// An empty target, or the current directory spelt the same apart from letter case.
bool IsNoTarget(const Program& program, std::string_view target);
// IsNoTarget, in words for the command line.
std::optional<std::string> NoTargetRefusal(const Program& program, std::string_view target);

// Whether a copy to `destination` would land on the target's own list file.
bool NamesListFile(FileServices& files, const FilePath& destination, const FilePath& target_list);

}  // namespace quaylot::file_commands
