// SPDX-License-Identifier: MIT
#include "commands/listed_copy.h"

#include "commands/copy_progress.h"

namespace quaylot::file_commands {

CommandOutcome InvalidPath() { return CommandOutcome::Failed("ABORTING! Invalid file name/path....", 22); }

CommandOutcome CopyListedFile(Program& program, const FilePath& source, const FilePath& destination,
                              std::string_view name, FileIdentity* made, FileIdentity* read) {
  CopyFileShowingProgress(program, source, destination, name, made, read);
  if (program.CopyOk) return CommandOutcome::Done();
  // The copy refused the link itself; asked again here only to name the cause.
  if (CheckListLink(program.files, source) == dos::kForeignLink) {
    return CommandOutcome::Failed("ABORTING! The file is a link to another owner's file; not copied....");
  }
  return InvalidPath();
}

}  // namespace quaylot::file_commands
