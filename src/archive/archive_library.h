// SPDX-License-Identifier: MIT
// libarchive, loaded the first time an archive is read rather than at start-up: with
// the dozen libraries it brings, it would double the program's start-up time and
// memory, while only adding uploads reads archives.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace quaylot {

struct ArchiveFunctions;  // archive/archive_functions.h, for the archive folder only

// The file name of the libarchive whose header the reader was built with.
inline constexpr const char* kArchiveLibraryFile = "libarchive.so.13";
// The Debian package that holds it.
inline constexpr const char* kArchivePackage = "libarchive13";

class ArchiveLibrary {
 public:
  explicit ArchiveLibrary(std::string file_name = kArchiveLibraryFile);
  ~ArchiveLibrary();
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

  const std::string& FileName() const { return file_name_; }
  // The library's functions, loading it on the first call; nullptr when it cannot be
  // loaded or lacks one of them. The outcome of the first call stays.
  const ArchiveFunctions* Functions() const;
  // Why Functions() is nullptr, naming the library; empty when it loaded.
  const std::string& Problem() const;

 private:
  struct Loaded;
  const Loaded& Load() const;

  std::string file_name_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<const Loaded> loaded_;
};

// The system's libarchive, one for the whole run, loaded when first asked for.
const ArchiveLibrary& InstalledArchiveLibrary();

}  // namespace quaylot
