// SPDX-License-Identifier: MIT
// The sample board of `make demo`, laid out afresh in a temporary directory, for tests
// that run the real program on it.
#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {

class DemoBoard {
 public:
  // Throws std::runtime_error when the board cannot be laid out.
  DemoBoard();

  std::string Path(std::string_view relative = "") const { return dir_.Path(relative); }
  const TempDir& dir() const { return dir_; }
  // Options for running quaylot on the board: its folder as the working directory and
  // drive C: mapped to its c/ folder.
  Tmux::Options Options(const std::string& term = "xterm-256color") const;

 private:
  TempDir dir_;
};

// The number the file screen's line counter shows (row 22, between the brackets).
std::string LineCounter(const Tmux::Rows& rows);

// The row (7 to 21) on which the list window's highlight (black on grey) stands, or 0.
int HighlightRow(const Tmux& tmux);
// The same in a screen captured with colours.
int HighlightRow(const std::vector<std::vector<TmuxCell>>& cells);
// Waits until the highlight stands on `row`.
bool WaitForHighlight(const Tmux& tmux, int row);

}  // namespace quaylot::testing
