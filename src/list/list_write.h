// SPDX-License-Identifier: MIT
// Writing a list file on a live board, where upload processors, scripts and other
// Quaylots write the same lists: under the list's lock, and merged with whatever another
// program wrote since the list was loaded; where both changed the same lines, the file
// stays as the other program left it and our version goes to a rescue file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list/list_merge.h"
#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

struct ListWrite {
  std::int16_t status = 0;  // 0: written, or rescued; else nothing was written
  std::string rescue_path;  // where our version went when the file was left as it was
  bool clashed = false;     // the file was left as it was, as both changed the same lines
};

// Writes `ours` (the lines in memory: keys as the loader holds them, texts as saved) to
// the list file `path`. The merge base is program.LoadedList when it names `path`;
// after a write it names the lines written.
ListWrite WriteListFile(Program& program, const FilePath& path, const std::vector<MergeLine>& ours);

// Writes `ours` whole to a rescue file named after `path`.
std::int16_t RescueListLines(const FilePath& path, const std::vector<MergeLine>& ours, std::string& written);

}  // namespace quaylot
