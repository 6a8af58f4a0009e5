// Moving bytes from one file to another inside the kernel where it can, and starting
// their write to the disk.
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

// CopyTo's result when splice was refused: what is left goes another way.
constexpr long kSpliceRefused = -2;

// A pipe for one call, as large as an ordinary process may make one: the bytes pass
// through it as references to the source's pages, and are copied once, into the
// destination's.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) return;
    const int size = fcntl(fds_[1], F_SETPIPE_SZ, kWanted);
    capacity_ = size > 0 ? size : fcntl(fds_[1], F_GETPIPE_SZ);
  }
  ~Pipe() {
    for (const int fd : fds_)
      if (fd >= 0) close(fd);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool IsOpen() const { return fds_[0] >= 0 && capacity_ > 0; }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  std::size_t Capacity() const { return static_cast<std::size_t>(capacity_); }

 private:
  static constexpr int kWanted = 1 << 20;  // /proc/sys/fs/pipe-max-size by default
  int fds_[2] = {-1, -1};
  int capacity_ = 0;
};

// copy_file_range is the better way where the file system clones the data or copies it
// on the server (btrfs, XFS, NFS, SMB, overlays of those). Elsewhere it splices through
// a pipe of 16 pages, and one of 1 MiB moves the same bytes about a sixth faster: so
// regular files on ext2/3/4 and tmpfs, which are known to clone nothing, take the pipe.
bool SpliceIsFaster(int from, int to) {
  // The tests of copy_file_range and the buffer on such file systems turn the pipe off.
  if (const char* off = std::getenv("QUAYLOT_NO_SPLICE"); off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) {
    return false;
  }
  const auto plain = [](int fd) {
    struct stat st;
    struct statfs fs;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fstatfs(fd, &fs) == 0 &&
           (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC);
  };
  return plain(from) && plain(to);
}

// Moves up to `size` bytes from `from`'s position to `to`'s through `pipe`, counting
// them in `moved`; the result is CopyTo's. kSpliceRefused when a file takes no splice:
// the positions then stand where the bytes moved so far end.
long SpliceThrough(const Pipe& pipe, int from, int to, std::size_t size, std::size_t& moved, std::int16_t& status) {
  while (moved < size) {
    const ssize_t in = splice(from, nullptr, pipe.WriteEnd(), nullptr, std::min(size - moved, pipe.Capacity()), 0);
    if (in == 0) break;  // the end of the source
    if (in < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return kSpliceRefused;
      status = errno == EIO ? dos::kReadFault : FromErrno(errno, dos::kReadFault);
      return moved == 0 ? -1 : static_cast<long>(moved);
    }
    for (auto left = static_cast<std::size_t>(in); left > 0;) {
      const ssize_t out = splice(pipe.ReadEnd(), nullptr, to, nullptr, left, 0);
      if (out > 0) {
        left -= static_cast<std::size_t>(out);
        moved += static_cast<std::size_t>(out);
        continue;
      }
      if (out < 0 && errno == EINTR) continue;
      const int error = out < 0 ? errno : ENOSPC;
      // What the pipe still holds is read again from the source, by whatever comes next.
      lseek(from, -static_cast<off_t>(left), SEEK_CUR);
      if (error == EINVAL) return kSpliceRefused;
      if (!IsSpaceError(error)) {
        status = FromErrno(error, dos::kWriteFault);
        return -1;
      }
      status = dos::kDiskFull;
      // A full destination that took nothing must not look like the end of the source.
      return moved == 0 ? -1 : static_cast<long>(moved);
    }
  }
  return static_cast<long>(moved);
}

}  // namespace

long ByteFile::CopyTo(ByteFile& to, std::size_t size, std::int16_t& status) {
  status = dos::kOk;
  if (fd_ < 0 || to.fd_ < 0) {
    status = fd_ < 0 ? dos::kReadFault : dos::kWriteFault;
    return -1;
  }
  std::size_t moved = 0;
  if (SpliceIsFaster(fd_, to.fd_)) {
    const Pipe pipe;
    if (pipe.IsOpen()) {
      const long result = SpliceThrough(pipe, fd_, to.fd_, size, moved, status);
      if (result != kSpliceRefused) return result;
    }
  }
  bool in_kernel = true;
  while (moved < size) {
    if (in_kernel) {
      const ssize_t n = copy_file_range(fd_, nullptr, to.fd_, nullptr, size - moved, 0);
      if (n > 0) {
        moved += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && IsSpaceError(errno)) {
        status = dos::kDiskFull;
        break;
      }
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EBADF && errno != EPERM && errno != ETXTBSY) {
        status = errno == EIO ? dos::kReadFault : FromErrno(errno, dos::kWriteFault);
        return -1;
      }
      // Refused, or 0 (some file systems report nothing instead of refusing): the
      // buffer tells a true end of file from that.
      in_kernel = false;
    }
    char buffer[65536];
    const std::size_t want = std::min(size - moved, sizeof buffer);
    std::int16_t read_status = dos::kOk;
    const long got = Read(buffer, want, read_status);
    if (got < 0) {
      status = read_status;
      if (moved == 0) return -1;
      break;
    }
    if (got == 0) break;
    std::size_t written = 0;
    const std::int16_t write_status = WriteAll(to.fd_, buffer, static_cast<std::size_t>(got), written);
    moved += written;
    if (write_status != dos::kOk) {
      // Leave the source where the destination stopped taking bytes.
      lseek(fd_, static_cast<off_t>(written) - got, SEEK_CUR);
      status = write_status;
      if (write_status != dos::kDiskFull) return -1;
      break;
    }
  }
  // A full destination that took nothing must not look like the end of the source.
  if (status == dos::kDiskFull && moved == 0) return -1;
  return static_cast<long>(moved);
}

void ByteFile::StartWriteBack(std::int64_t from, std::int64_t to) const {
  // Writing only, never waiting: a wait would take a write fault for itself, which the
  // flush must see. Where the call is missing, the flush does it all.
  if (fd_ >= 0 && to > from) sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
}

}  // namespace quaylot
