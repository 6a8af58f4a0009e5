// SPDX-License-Identifier: MIT
#include "support/demo_board.h"

#include <cstdlib>
#include <stdexcept>

namespace quaylot::testing {

// Lays out the sample board by running a shell script on a temporary directory, and hands tests
// the settings to start the program there. The other functions read the program's captured
// terminal: one cuts a number out of a text row, the rest find the highlighted row by its
// background colour or poll until it reaches a given row.
DemoBoard::DemoBoard() {
  const std::string command =
      std::string(QUAYLOT_SOURCE_DIR) + "/tools/make-demo-board " + ShellQuote(dir_.Path()) + " >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot lay out the sample board");
}

Tmux::Options DemoBoard::Options(const std::string& term) const {
  Tmux::Options options;
  options.term = term;
  options.cwd = dir_.Path();
  // XDG_CONFIG_HOME inside the board: the operator's own QLT.DAT is never found.
  options.env = {{"QUAYLOT_DRIVE_C", dir_.Path("c")}, {"XDG_CONFIG_HOME", dir_.Path("config")}};
  options.unset_env = {"QUAYLOT", "COMSPEC"};
  return options;
}

std::string LineCounter(const Tmux::Rows& rows) {
  if (rows.size() < 22 || rows[21].size() < 78) return "";
  // Index 21 is row 22, and the five characters from index 73 are columns 74 to 78. Text of only
  // blanks and brackets trims to an empty string.
  std::string text = rows[21].substr(73, 5);
  text.erase(0, text.find_first_not_of(" ["));
  text.erase(text.find_last_not_of(" ]") + 1);
  return text;
}

int HighlightRow(const Tmux& tmux) { return HighlightRow(tmux.CaptureWithColours()); }

int HighlightRow(const std::vector<std::vector<TmuxCell>>& cells) {
  // Rows count from 1 and the vectors from 0. Only the first cell of a row is tested, and the
  // topmost match wins.
  for (int row = 7; row <= 21; ++row)
    if (cells[static_cast<std::size_t>(row - 1)][0].bg == 7) return row;
  return 0;
}

bool WaitForHighlight(const Tmux& tmux, int row) {
  return tmux.WaitFor([&](const Tmux::Rows&) { return HighlightRow(tmux) == row; });
}

}  // namespace quaylot::testing
