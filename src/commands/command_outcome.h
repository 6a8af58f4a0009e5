// SPDX-License-Identifier: MIT
// What the work of a file command came to. The work (the file's move, copy, rename or
// delete and the lines it changes) is one function that draws and asks nothing; the key
// shows the outcome on the screen, and the batch command on the command line prints it.
#pragma once

#include <string>
#include <utility>

#include "state/program.h"

namespace quaylot::file_commands {

struct CommandOutcome {
  enum class Result : std::uint8_t { kDone, kRefused, kFailed };
  Result result = Result::kDone;
  // Why not, in the words of the screen's notice; or, for a command that was done, what
  // went wrong beside it (an erased entry whose file stays).
  std::string notice;
  // The screen shows the notice at this column of the second prompt row, first clearing
  // the rows or not; a refusal that the screen makes without a word has `shown` false.
  int column = 1;
  bool clear = true;
  bool shown = true;
  // For a command that was done: the continuation lines it took along with the entry
  // (MULTILINE), which the highlight passes over.
  std::int16_t carried = 0;

  bool done() const { return result == Result::kDone; }

  static CommandOutcome Done() { return {}; }
  static CommandOutcome Failed(std::string text, int column = 1) {
    return CommandOutcome{Result::kFailed, std::move(text), column, true, true};
  }
  // A refusal that the key makes before it asks anything, without a notice.
  static CommandOutcome Silent(std::string why) {
    return CommandOutcome{Result::kRefused, std::move(why), 1, true, false};
  }
};

// The notice of an outcome that was not done, on the prompt rows for a second (nothing
// for a silent one).
void ShowOutcomeNotice(Program& program, const CommandOutcome& outcome);
// A command that changed the current entry moves the highlight on and draws the file
// screen anew; one that was not done shows its notice.
void ShowCommandOutcome(Program& program, const CommandOutcome& outcome);

}  // namespace quaylot::file_commands
