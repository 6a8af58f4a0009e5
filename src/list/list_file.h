// SPDX-License-Identifier: MIT
// The list file of a directory: its format, and loading it against the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/list_result.h"
#include "platform/files.h"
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

// A line read from a list file as the store holds it: cut to the 255 characters a read
// takes, padded with blanks to 126 unless it holds a colour code, cut to 127.
std::string HeldForm(std::string_view line);

// True for the bytes that make a line free text when they stand first.
bool IsNonFileMark(std::uint8_t byte);
// A line that is no file entry: empty, or beginning with a non-file mark.
bool IsNonFileLine(std::string_view line);
// Whether a SizeText is one of the two MISSING markers.
bool IsMissingMarker(std::string_view size_text);

// One line of a list file as read, before it enters the line store: the text as the
// store holds it, its EntryInfo, the name on disk of the file it matched, and its
// length in the file without trailing blanks (up to the 255 characters a read keeps).
struct ListFileLine {
  std::string text;
  std::string size_text;
  std::string date_text;
  std::uint8_t no_file = 0;
  std::string disk_name;  // empty when the line stands for no present file
  std::size_t read_length = 0;
};

enum class ListReadOutcome { kLoaded, kNotFound, kOpenFailed, kTooLong, kReadFault };

struct ListFileReading {
  ListReadOutcome outcome = ListReadOutcome::kLoaded;
  std::int16_t status = 0;  // the result code of the open or of the read that failed
  std::vector<ListFileLine> lines;
  std::uint8_t desc_column = 14;
  // The line in which the first stray end-of-file mark stood (0: none); the lines
  // after it are read (a Unix tool appended them to a list that ended in Ctrl-Z).
  std::size_t stray_mark_line = 0;
};

// Reads a directory's list file and matches every entry against the directory, as
// LoadList does, but changes nothing: a missing list file is only reported. `table`,
// when given, is the directory already read.
ListFileReading ReadListFile(const Program& program, std::string_view dir, const DirectoryTable* table = nullptr);
// The same for another file read as the list of `dir` (the header file a missing list
// would be made from).
ListFileReading ReadListFileAt(const Program& program, const FilePath& file, std::string_view dir,
                               const DirectoryTable* table = nullptr);
// What the loader makes of one line read from a list: `found` is the file its name
// field matched, if any.
ListFileLine ClassifyListLine(std::string_view text, const std::optional<FoundFile>& found, bool sound);
// Stores a line and its EntryInfo as line n.
void StoreListLine(Program& program, std::int16_t n, const ListFileLine& line);

// Reads the list file of `dir` into the line store and matches every entry against the
// disk (see the README's list file section); CurrentDir names `dir` from then on. A
// failed load leaves the store as it was and says why; the caller tells the operator,
// and shows the status while it runs (ShowLoadStatus): the load draws nothing.
ListResult LoadList(Program& program, std::string_view dir);
// The directory menu's load: the directory is the text before the first blank of line
// ListView.Current (CurrentDir when the line holds no blank).
ListResult LoadList(Program& program);
// DirectorySize := the sum of the sizes that the lines' SizeText begin with.
void SumDirectorySize(Program& program);

}  // namespace quaylot
