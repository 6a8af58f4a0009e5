// The list file of a directory: its format, and loading it against the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "list/list_result.h"
#include "state/program.h"

namespace quaylot {

// The line the commands leave where an entry was erased, sold or hurled: "---" and 76
// blanks. The saver drops it.
inline const std::string kRemovedEntry = "---" + std::string(76, ' ');

// Marker texts of EntryInfo.SizeText.
inline constexpr std::string_view kMissing = "MISSING   ";
inline const std::string kMissingWithBell = "\x07" "MISSING   ";
inline constexpr std::string_view kNonFile = "NON-FILE   ";
inline constexpr std::string_view kErased = "ERASED     ";
inline constexpr std::string_view kSold = "SOLD       ";
inline constexpr std::string_view kHurled = "HURLED     ";

// The name field of an entry: columns 1 to 12.
inline constexpr std::size_t kNameFieldWidth = 12;

// The file an entry names: its name field without trailing blanks (a view into `line`).
// Every command that finds, moves, renames or deletes an entry's file takes this name,
// the one the loader matched against the disk.
std::string_view NameField(std::string_view line);
// The list file of a directory: the directory, a backslash and the LISTFILE name. An
// empty directory text names none (path not found), never one in the root.
FilePath ListFileOf(const Program& program, std::string_view dir);

// True for the bytes that make a line free text when they stand first.
bool IsNonFileMark(std::uint8_t byte);
// A line that is no file entry: empty, or beginning with a non-file mark.
bool IsNonFileLine(std::string_view line);
// Whether a SizeText is one of the two MISSING markers.
bool IsMissingMarker(std::string_view size_text);

// Reads the list file of the directory on line ListView.Current into the line store
// and matches every entry against the disk (see the README's list file section). A
// failed load leaves the store as it was and says why; the caller tells the operator.
ListResult LoadList(Program& program);
// DirectorySize := the sum of the sizes that the lines' SizeText begin with.
void SumDirectorySize(Program& program);

}  // namespace quaylot
