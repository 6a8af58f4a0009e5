// SPDX-License-Identifier: MIT
// The copy of a listed file into a target directory, for Copy and for a Sell or Hurl
// across file systems: the copy with its progress, and the notice when it is not made.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot::file_commands {

// Copies `source` to `destination` and returns CopyOk. A failure is shown on the prompt
// rows: a listed file that is a link to another owner's file (which the copy does not
// follow) says so, any other "ABORTING! Invalid file name/path....". `made` and `read`
// are those of CopyFile.
bool CopyListedFile(Program& program, const FilePath& source, const FilePath& destination, std::string_view name,
                    FileIdentity* made = nullptr, FileIdentity* read = nullptr);

}  // namespace quaylot::file_commands
