// SPDX-License-Identifier: MIT
#include "platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

constexpr int kRetryMs = 5;

// Takes a read lease, which the kernel grants only while no process has the file open
// for writing, and gives it back at once.
bool OthersHoldForWriting(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  // A writer opening the file while the lease is held would send SIGIO, whose default
  // ends the program.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &ignore, &previous);
  bool others = false;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    others = errno == EAGAIN;
  }
  close(fd);
  sigaction(SIGIO, &previous, nullptr);
  return others;
}

// An open-file-description lock where the kernel has them (it is not given up when
// another descriptor of the same file is closed), else a classic one.
bool TryLock(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  lock.l_pid = 0;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

}  // namespace

std::int16_t FileLock::Acquire(FileServices& files, const FilePath& path, int wait_ms) {
  Release();
  const std::int64_t deadline = MonotonicMs() + wait_ms;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string host;
    if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
    if (const std::int16_t status = FollowOwnedLinks(host)) return status;
    others_writing_ = OthersHoldForWriting(host);
    writable_ = true;
    int fd = open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // Not ours to write (the save then fails on its own): a shared lock still keeps
      // other savers out while it reads.
      writable_ = false;
      fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    }
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // renamed or replaced meanwhile
      return FromErrno(errno);
    }
    struct stat held;
    host_ = host;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return dos::kOk;
    }
    while (!TryLock(fd, writable_)) {
      if ((errno != EAGAIN && errno != EACCES) || MonotonicMs() >= deadline) {
        const int error = errno;
        close(fd);
        return error == EAGAIN || error == EACCES ? dos::kLockViolation : FromErrno(error);
      }
      SleepMs(kRetryMs);
    }
    // The holder before us may have replaced the file: the lock must be on the one that
    // has the name now.
    struct stat named;
    if (lstat(host.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      fd_ = fd;
      return dos::kOk;
    }
    close(fd);
  }
  return dos::kLockViolation;
}

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  others_writing_ = false;
}

std::int16_t FileLock::Rewrite(std::string_view content) {
  if (fd_ < 0 || !writable_) return dos::kAccessDenied;
  struct stat st;
  if (fstat(fd_, &st) != 0) return FromErrno(errno, dos::kWriteFault);
  if (IsReadOnly(st)) return dos::kAccessDenied;
  // What goes past the old end is written first: when the disk has no room for it, the
  // file is cut back to what it was and no old line has been overwritten yet.
  const auto old_size = static_cast<std::size_t>(st.st_size);
  std::size_t written = 0;
  if (content.size() > old_size) {
    if (lseek(fd_, st.st_size, SEEK_SET) < 0) return dos::kWriteFault;
    if (const std::int16_t status = WriteAll(fd_, content.data() + old_size, content.size() - old_size, written)) {
      (void)!ftruncate(fd_, st.st_size);
      return status;
    }
  }
  if (lseek(fd_, 0, SEEK_SET) < 0) return dos::kWriteFault;
  if (const std::int16_t status = WriteAll(fd_, content.data(), std::min(content.size(), old_size), written)) return status;
  if (ftruncate(fd_, static_cast<off_t>(content.size())) != 0) return FromErrno(errno, dos::kWriteFault);
  return SyncCode(fd_);
}

}  // namespace quaylot
