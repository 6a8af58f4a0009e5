// SPDX-License-Identifier: MIT
#include "commands/command_outcome.h"

#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"

namespace quaylot::file_commands {

// Shows a command's result: a failure becomes a notice, and success moves the highlight and
// redraws.
void ShowOutcomeNotice(Program& program, const CommandOutcome& outcome) {
  if (outcome.done() || !outcome.shown) return;
  ShowNotice(program, outcome.notice, outcome.column, outcome.clear);
}

void ShowCommandOutcome(Program& program, const CommandOutcome& outcome) {
  if (!outcome.done()) {
    ShowOutcomeNotice(program, outcome);
    return;
  }
  // One step for the entry plus one per continuation line: `carried` 2 makes three steps.
  for (int i = 0; i <= outcome.carried; ++i) AdvanceCursor(program);
  DrawFileScreen(program);
}

}  // namespace quaylot::file_commands
