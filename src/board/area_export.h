// SPDX-License-Identifier: MIT
// An area's list written out as the DESCRIPT.ION that file managers and upload
// processors read (descript_ion.h): one line per present file, its entry's description
// and continuation lines joined with blanks, colour codes left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/descript_ion.h"
#include "state/program.h"

namespace quaylot {

struct AreaExport {
  bool ok = false;
  bool written = false;         // false: nothing to describe and no old file, so none was made
  std::string error;            // why the area was not done
  std::size_t from_list = 0;    // lines made from the list
  std::size_t kept = 0;         // lines of the old DESCRIPT.ION kept: files the list does not describe
  std::string rescue_path;      // where the new file went when the old one could not be replaced
};

// The description of an entry for a description file: the text after the name field and
// that of the continuation lines in `continuations`, without colour codes, marks or
// runs of blanks.
std::string JoinedDescription(std::string_view entry, const std::vector<std::string>& continuations);

// Writes the DESCRIPT.ION of `dir` from its list, through the list write (under its lock,
// replaced whole). A line of the old file for a file on disk that the list does not
// describe stays; lines for files that are gone go. Without a description to write and
// without an old file, none is made.
AreaExport ExportDescriptionFile(Program& program, const std::string& dir);

}  // namespace quaylot
