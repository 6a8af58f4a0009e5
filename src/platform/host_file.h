// SPDX-License-Identifier: MIT
// A file named by a host path as a command line gives it (no DOS path rules), handled as
// a byte stream. Failures are the system's own error numbers, so that a message can say
// why. The file is closed when its HostFile goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quaylot {

// Which file a path names, whatever its spelling: device and inode.
struct HostFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const HostFileIdentity&) const = default;
};

// The identity of the file `path` names (links followed), when there is one.
std::optional<HostFileIdentity> IdentityOf(const std::string& path);

class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens an existing file for reading: 0, or the error number (EISDIR for a directory).
  int OpenForReading(const std::string& path);
  // Opens a file for writing, creating it when absent but never emptying it: 0, or the
  // error number. A regular file whose owner write bit is clear is read-only, for root
  // too, and refused with EACCES.
  int OpenForWriting(const std::string& path);
  // Empties a regular file opened for writing (a device has nothing to empty).
  int Empty();
  HostFileIdentity Identity() const { return identity_; }
  // Whether the file is a regular file (not a device, a pipe or a terminal).
  bool Regular() const { return regular_; }

  // Reads up to `size` bytes: how many, 0 at the end, -1 on a failure (see Error()).
  long Read(char* data, std::size_t size);
  // Writes all `size` bytes; false on a failure (see Error()).
  bool Write(const char* data, std::size_t size);
  // 0, or the error number of a failed close.
  int Close();
  int Error() const { return error_; }

 private:
  int Opened(int fd);
  int fd_ = -1;
  int error_ = 0;
  bool regular_ = false;
  bool read_only_ = false;
  HostFileIdentity identity_;
};

}  // namespace quaylot
