// SPDX-License-Identifier: MIT
// Which files of a directory its list could take as new entries: the rule that the
// count shown on opening an area and the adding of unlisted files share.
#pragma once

#include <string_view>

#include "state/program.h"

namespace quaylot {

// DESCRIPT.ION, the description file that many programs keep beside a directory's files.
inline constexpr std::string_view kDescriptionFileName = "DESCRIPT.ION";
// Whether `name` is the description file's, in any letter case.
bool IsDescriptionFileName(std::string_view name);

// A name that a list line can hold as its entry: at most 12 characters, no blank or
// control byte, no first character that makes the line free text.
bool IsListableName(std::string_view name);

// A file that could be added to the directory's list: a listable name that is neither
// the list file's own (LISTFILE) nor the description file's.
bool IsAddableName(const Program& program, std::string_view name);

}  // namespace quaylot
