// SPDX-License-Identifier: MIT
// Adding lines at the end of a list file that others may be writing, as Sell and Hurl
// add the moved file's line to the target list and import its new lines: under the
// list's locks (FileLock), in place of the list's end mark, every other byte left as it
// is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

// Whether a list file already holds as many lines as a list can, so that one more
// line would make a list that can no longer be opened.
bool ListIsFull(FileServices& files, const FilePath& list_file);
// Whether `count` more lines fit the list file (a missing one or one that cannot be read
// has room: the append finds out).
bool ListHasRoomFor(FileServices& files, const FilePath& list_file, std::size_t count);

// An append that can be taken back while the list stays locked: Sell keeps the target
// list locked from its line's append to the source's delete, so that a second Quaylot
// never writes it in between, and takes the line back when the move cannot finish.
class ListLinesAppend {
 public:
  // Locks the list file `path` and reads it; a missing list is made by Append.
  std::int16_t Lock(FileServices& files, const FilePath& path);
  // Whether `count` more lines would take the list, as the lock found it, past 512.
  bool NoRoomFor(std::size_t count) const;
  // Whether an entry of the list, as the lock found it, names the file `name` (letter case
  // not counting): another program may have listed a new upload since the list was read.
  bool Names(std::string_view name) const;
  // Adds `lines`, each ending in CR LF, at the end: in place of the list's end mark (a
  // run of Ctrl-Z bytes that ends it), on a line of their own. A stray mark stays.
  std::int16_t Append(const std::vector<std::string>& lines);
  // Takes the lines back, and the end mark they replaced, while the file still ends with
  // them; refused (5) when another program added to it since. A list the append made is
  // removed.
  std::int16_t Undo();

 private:
  FileServices* files_ = nullptr;
  FilePath path_;
  FileLock lock_;
  bool missing_ = false;
  std::string bytes_;  // the file as the lock found it
  int lines_ = 0;
  // What Append did, for Undo.
  bool appended_ = false;
  bool created_ = false;
  std::size_t start_ = 0;
  std::string text_;
  std::string old_tail_;  // the end mark the text took the place of
  FileIdentity made_;
};

struct ListAppend {
  std::int16_t status = 0;  // 0 when appended (or when there was nothing to append)
  bool no_room = false;     // the file, as the lock found it, has no room for the lines
};

// Appends `lines` to the list file `path` (made when missing), under its locks. A file
// that the lines would take past 512 lines is left alone.
ListAppend AppendListLines(FileServices& files, const FilePath& path, const std::vector<std::string>& lines);

}  // namespace quaylot
