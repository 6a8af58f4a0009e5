// SPDX-License-Identifier: MIT
// The copy of a listed file into a target directory, for Copy and for a Sell or Hurl
// across file systems: the copy with its progress, and the notice when it is not made.
#pragma once

#include <string_view>

#include "commands/command_outcome.h"
#include "platform/files.h"
#include "state/program.h"

namespace quaylot::file_commands {

// The notice of a copy that failed: "ABORTING! Invalid file name/path...." at column 22.
CommandOutcome InvalidPath();

// Copies `source` to `destination` (CopyOk tells whether it was made). Not made: a
// listed file that is a link to another owner's file (which the copy does not follow)
// says so, any other InvalidPath. `made` and `read` are those of CopyFile.
CommandOutcome CopyListedFile(Program& program, const FilePath& source, const FilePath& destination,
                              std::string_view name, FileIdentity* made = nullptr, FileIdentity* read = nullptr);

}  // namespace quaylot::file_commands
