// SPDX-License-Identifier: MIT
#include "commands/listed_copy.h"

#include "commands/copy_progress.h"
#include "commands/sell_hurl.h"
#include "screen/prompt_rows.h"

namespace quaylot::file_commands {

bool CopyListedFile(Program& program, const FilePath& source, const FilePath& destination, std::string_view name,
                    FileIdentity* made, FileIdentity* read) {
  CopyFileShowingProgress(program, source, destination, name, made, read);
  if (program.CopyOk) return true;
  // The copy refused the link itself; asked again here only to name the cause.
  if (CheckListLink(program.files, source) == dos::kForeignLink) {
    ShowNotice(program, "ABORTING! The file is a link to another owner's file; not copied....");
  } else {
    ShowInvalidPath(program);
  }
  return false;
}

}  // namespace quaylot::file_commands
