// SPDX-License-Identifier: MIT
// Adding lines at the end of a list file that others may be writing, as Sell and Hurl
// add the moved file's line to the target list: under the list's lock, every byte
// already in the file left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

// Whether a list file already holds as many lines as a list can, so that one more
// line would make a list that can no longer be opened.
bool ListIsFull(FileServices& files, const FilePath& list_file);
// Whether the text of a list file, up to its end-of-file mark, stops inside a line:
// an appended line must then start on a line of its own.
bool EndsInsideALine(FileServices& files, const FilePath& list_file);

struct ListAppend {
  std::int16_t status = 0;  // 0 when appended (or when there was nothing to append)
  bool no_room = false;     // the file, as the lock found it, has no room for the lines
};

// Appends `lines`, each ending in CR LF, to the list file `path` (made when missing),
// under its lock. A file that the lines would take past 512 lines is left alone.
ListAppend AppendListLines(FileServices& files, const FilePath& path, const std::vector<std::string>& lines);

}  // namespace quaylot
