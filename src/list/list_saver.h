// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "list/list_result.h"
#include "state/program.h"

namespace quaylot {

// How much of an uncoloured line the list file keeps: a present file's entry is
// written 60 characters wide, any other line 79 (a line with a colour code is kept
// whole). Text beyond is not in the file after a save.
inline constexpr std::size_t kSavedEntryWidth = 60;
inline constexpr std::size_t kSavedTextWidth = 79;

// A line as held in memory, as the list file gets it: cut to its width, or without its
// trailing blanks when it holds a colour code. `no_file` is the line's NoFile flag.
std::string SavedForm(const std::string& line, std::uint8_t no_file);

// Writes lines 1 to ListView.LineCount back to the list file of CurrentDir, in the
// saved widths, without removed-entry placeholders; clears ListChanged on success. A
// failed save leaves the old file whole and says why; the caller tells the operator.
// Lines another program wrote to the file since it was loaded are kept; where both
// changed the same lines the file is left as it is and the list goes to a rescue file
// (kRescued, ListChanged cleared). SaveFailed tells whether the save failed.
ListResult SaveList(Program& program);

// Writes what SaveList would write to a rescue file instead; 0 with its path.
std::int16_t RescueList(Program& program, std::string& written);

}  // namespace quaylot
