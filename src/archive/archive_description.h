// SPDX-License-Identifier: MIT
// The description an uploader put inside an archive: FILE_ID.DIZ at the archive's top,
// else DESC.SDI. Archives come from strangers: what is read is bounded (entries looked
// at, bytes passed over, the description's size), nothing is extracted to disk, only
// regular entries at the top of the archive count (no links, no paths), and only
// formats and filters built into libarchive are used (none that runs a program or
// opens files named inside the archive).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_library.h"
#include "platform/files.h"

namespace quaylot {

struct ArchiveLimits {
  std::size_t max_entries = 4096;                   // entries looked at before giving up
  std::int64_t max_passed_over = 256ll << 20;       // declared bytes of entries skipped
  std::int64_t max_input = 512ll << 20;             // bytes taken from the archive file
  std::size_t max_description = 64 * 1024;          // bytes of the description kept
};

enum class DescriptionSource { kNone, kFileIdDiz, kDescSdi };

struct ArchiveDescription {
  DescriptionSource source = DescriptionSource::kNone;
  std::string text;  // the description's bytes, at most max_description of them
  // Why there is none, for a file that is an archive ("damaged", "encrypted", ...);
  // empty when there simply is none or the file is no archive.
  std::string problem;
  // Set when the archive reader could not be loaded and the file has an archive's
  // signature, saying why (naming the library): its description may be inside, but
  // nothing was looked into. A file without one is no archive: nothing is set.
  std::string reader_missing;
};

// Reads the description of the archive at `path` through the file services, with
// `library` as the archive reader.
ArchiveDescription ReadArchiveDescription(FileServices& files, const FilePath& path, const ArchiveLimits& limits = {},
                                          const ArchiveLibrary& library = InstalledArchiveLibrary());
// The same for an archive held in memory.
ArchiveDescription ReadArchiveDescription(std::string_view bytes, const ArchiveLimits& limits = {},
                                          const ArchiveLibrary& library = InstalledArchiveLibrary());

// The name of the file the description came from.
std::string_view DescriptionSourceName(DescriptionSource source);

}  // namespace quaylot
