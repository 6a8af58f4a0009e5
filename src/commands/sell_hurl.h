// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_outcome.h"
#include "state/program.h"

namespace quaylot {

// S on the file menu: moves the current file and its line into the SALE directory.
void SellEntry(Program& program);
// H on the file menu: moves them into a typed directory.
void HurlEntry(Program& program);
// "ABORTING! Invalid file name/path...." for a second on the prompt rows.
void ShowInvalidPath(Program& program);

namespace file_commands {

// Why Sell, or Hurl to `target`, does not run on the current line at all (the keys then
// ask nothing and say nothing); nullopt when it runs.
std::optional<std::string> SellRefusal(const Program& program);
std::optional<std::string> HurlRefusal(const Program& program, std::string_view target);
// What a move of the current entry into `target` checks before anything moves: a file
// that would land on the target's own list, a target list with no room. Done when
// nothing stands in its way.
CommandOutcome MoveTargetCheck(Program& program, std::string_view target);

// The work of Sell and of Hurl: the current entry's file into the target directory, its
// line at the end of the target's list, the placeholder in its place in the current
// list. They draw nothing and ask nothing; the outcome says what became of it.
CommandOutcome SellWork(Program& program);
CommandOutcome HurlWork(Program& program, std::string_view target);

}  // namespace file_commands
}  // namespace quaylot
