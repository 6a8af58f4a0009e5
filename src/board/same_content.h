// SPDX-License-Identifier: MIT
// Files of the same content, found as duplicate finders do: only files of equal size
// are compared, then by a hash of their first block, then by a hash of the whole
// content, and the survivors byte for byte, so that only candidates are ever read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quaylot {

struct ContentFile {
  FilePath path;
  std::int64_t size = 0;
  std::uint64_t device = 0, inode = 0;
};

// Groups of files (indexes into `files`, each group in input order) whose contents
// are equal. Empty files are left out, and so is a second path to a file already
// given (the same device and inode): it is the same file, not a copy. A file that
// cannot be read is left out. `progress` is told how many of the files that share their
// size with another have been looked at.
using ContentProgress = std::function<void(std::size_t done, std::size_t total)>;
std::vector<std::vector<std::size_t>> FindSameContent(FileServices& services, const std::vector<ContentFile>& files,
                                                      const ContentProgress& progress = {});

}  // namespace quaylot
