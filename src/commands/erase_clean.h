// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "commands/command_outcome.h"
#include "list/list_result.h"
#include "state/program.h"

namespace quaylot {

// E on the file menu: deletes the current entry's file and leaves the placeholder.
void EraseEntry(Program& program);
// C on the directory menu: deletes every present file the SALE list names. Whether the
// operator confirmed: the line store has then been released, and the caller reads
// QLT.DAT again for the directory menu's lines. The prompt rows are left to the caller.
bool CleanSaleDir(Program& program);

namespace file_commands {

// The work of Erase: the current entry's file deleted and the placeholder in its line.
// A file that cannot be deleted leaves the list all the same: done, with the cause as
// the notice (which the screen does not show).
CommandOutcome EraseWork(Program& program);

struct CleanOutcome {
  // Not done: the SALE list was not read, and nothing was erased.
  CommandOutcome outcome;
  bool listed = false;              // there was a SALE list to clean
  std::vector<std::string> erased;  // the files erased (with a dry run: that would be)
  int kept = 0;                     // listed files that could not be erased
  std::string refused;              // why the trash did not take a file, when it did not
  ListResult saved;                 // the SALE list's write
  // The warning about the kept files; empty when there are none.
  std::string KeptNotice() const;
};

// The work of Clean: every present file the SALE list names deleted, and the list
// written back without them. It uses the line store and leaves the SALE list in it.
// `dry_run` deletes and writes nothing.
CleanOutcome CleanWork(Program& program, bool dry_run);

}  // namespace file_commands
}  // namespace quaylot
