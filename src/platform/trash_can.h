// SPDX-License-Identifier: MIT
// The trash in the freedesktop.org layout, which desktop file managers and
// `gio trash` read: a trash directory holds files/NAME and info/NAME.trashinfo (with
// Path= and DeletionDate=). A file goes into a trash on its own file system, never by a
// copy: the user's home trash ($XDG_DATA_HOME/Trash) when that is on the same file
// system, else $topdir/.Trash/UID (when $topdir/.Trash is a directory with the sticky
// bit and no link) or $topdir/.Trash-UID at the top of the file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quaylot {

struct TrashedFile {
  std::string source;  // the file's host path
  std::string file;    // its host path in the trash's files/
  std::string info;    // its .trashinfo
};

// Moving a file into the trash takes two steps, so that the journal can name where the
// file goes before it goes: ReserveTrash writes its .trashinfo (which holds the name in
// the trash) and gives `trashed`; kNotSameDevice when no trash can be used on its file
// system, else the DOS code of the failure, nothing changed. FinishTrash moves the
// file there; CancelTrash gives the name up again.
std::int16_t ReserveTrash(FileServices& files, const FilePath& path, TrashedFile& trashed);
std::int16_t FinishTrash(const TrashedFile& trashed);
void CancelTrash(const TrashedFile& trashed);

// Puts a trashed file back at `to`, never over a file of that name (5 then), and
// removes its .trashinfo.
std::int16_t RestoreFromTrash(FileServices& files, const std::string& file, const std::string& info,
                              const FilePath& to);

struct TrashUse {
  std::size_t files = 0;
  std::int64_t bytes = 0;
};

// The trashed files that came from the directories `dirs` (DOS-style texts) in every
// trash those directories' files would go to. With `older_than_ns` >= 0, only those
// trashed before that moment (ns since the epoch); with `remove`, they are deleted.
TrashUse BoardTrash(FileServices& files, const std::vector<std::string>& dirs, std::int64_t older_than_ns, bool remove);

}  // namespace quaylot
