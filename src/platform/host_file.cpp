// SPDX-License-Identifier: MIT
#include "platform/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quaylot {
namespace {

HostFileIdentity IdentityFrom(const struct stat& st) {
  return HostFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<HostFileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFrom(st);
}

HostFile::~HostFile() {
  if (fd_ >= 0) close(fd_);
}

// Takes the descriptor straight from open(), while errno still belongs to that call; every failure
// leaves the object closed.
int HostFile::Opened(int fd) {
  if (fd < 0) return errno;
  fd_ = fd;
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    // Kept first, because Close() may change errno.
    const int error = errno;
    Close();
    return error;
  }
  identity_ = IdentityFrom(st);
  regular_ = S_ISREG(st.st_mode);
  read_only_ = regular_ && (st.st_mode & S_IWUSR) == 0;
  // open() with O_RDONLY succeeds on a directory, so it is turned away here.
  if (S_ISDIR(st.st_mode)) {
    Close();
    return EISDIR;
  }
  return 0;
}

int HostFile::OpenForReading(const std::string& path) {
  Close();
  return Opened(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

int HostFile::OpenForWriting(const std::string& path) {
  Close();
  if (const int error = Opened(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666))) return error;
  // Opened without O_TRUNC, so a refused file keeps its contents.
  if (read_only_) {
    Close();
    return EACCES;
  }
  return 0;
}

int HostFile::Empty() {
  if (fd_ < 0) return EBADF;
  // The file position does not move: emptied after 10 bytes were written, the file would get its
  // next byte at offset 10, behind a hole of zeros.
  if (regular_ && ftruncate(fd_, 0) != 0) return errno;
  return 0;
}

long HostFile::Read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd_, data, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    error_ = errno;
    return -1;
  }
}

bool HostFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd_, data, size);
    if (wrote <= 0) {
      if (wrote < 0 && errno == EINTR) continue;
      // A write of 0 sets no errno, and retrying it could loop forever.
      error_ = wrote < 0 ? errno : ENOSPC;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

int HostFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  // Cleared before close(), so that no descriptor is closed twice; after EINTR Linux has already
  // released it, which counts as success.
  fd_ = -1;
  return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace quaylot
