// SPDX-License-Identifier: MIT
// Entries whose file is gone, taken out of an area's list without the screen: each with
// the continuation lines below it; headers, separators and other free text stay. The
// list is written as a save writes it, under its lock and merged with what another
// program wrote meanwhile, and every line that stays keeps its bytes.
#pragma once

#include <string>
#include <vector>

#include "state/program.h"

namespace quaylot {

struct PrunedLine {
  int line = 0;      // its number in the list as read
  std::string text;  // as in the file
};

struct AreaPrune {
  bool ok = false;
  std::string error;               // why the area was not done
  std::vector<PrunedLine> removed;  // every line taken out (or that would be)
  std::size_t entries = 0;          // of them, the entries
  std::string rescue_path;          // the list went here instead: another program changed the same lines
};

// `dry_run` reads and reports, and writes nothing. An area whose directory cannot be
// read is refused (every entry would look missing), and so are a list over 512 lines
// and a list that is a link the link rules forbid; a missing list has nothing to prune.
AreaPrune PruneMissing(Program& program, const std::string& dir, bool dry_run);

}  // namespace quaylot
