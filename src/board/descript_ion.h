// SPDX-License-Identifier: MIT
// DESCRIPT.ION, the description file that 4DOS, Total Commander and many upload
// processors keep beside the files of a directory: one line per file, its name, a blank
// and its description. A name that holds a blank stands in double quotes. A line that
// ends in the bytes 04 C2 carries a description of several lines, its line breaks
// written as \n and its backslashes as \\ (Total Commander's way). The file is read as
// DOS text (CR LF, CR or LF end a line; Ctrl-Z ends the file) and names match without
// regard to letter case, an exact match first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/addable_name.h"
#include "platform/files.h"

namespace quaylot {

// What is read of one: a file of strangers (an uploader may write the directory).
inline constexpr std::size_t kDescriptionLineRoom = 4096;
inline constexpr std::size_t kDescriptionFileRoom = 8u << 20;


struct DescriptionFileLine {
  std::string name;         // empty for a line that names no file
  std::string description;  // several lines joined with CR LF, for a multi-line one
  std::string text;         // the line as read
};

struct DescriptionFile {
  std::int16_t status = 0;  // 0 read, or missing (2); else why it could not be read
  bool too_big = false;     // more than kDescriptionFileRoom bytes: not read
  std::vector<DescriptionFileLine> lines;
  // The description for the file `name`, or nullopt when no line names it.
  std::optional<std::string> For(std::string_view name) const;
};

// One line of the file.
DescriptionFileLine ParseDescriptionLine(std::string_view line);
// The line for a file: the name (quoted when it holds a blank), a blank, the description.
std::string DescriptionLineOf(std::string_view name, std::string_view description);

// Reads the DESCRIPT.ION of `dir`, refusing a link under the rules for list files
// (a description file that is another user's link could copy a private file into a
// list that callers read).
DescriptionFile ReadDescriptionFile(FileServices& files, std::string_view dir);

}  // namespace quaylot
