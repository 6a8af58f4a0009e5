// SPDX-License-Identifier: MIT
#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using files_detail::FromErrno;

std::int16_t LogFile::Open(const std::string& path) {
  // The old file is closed first, so after a failed Open the log is closed and Append returns
  // kAccessDenied.
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ >= 0) return dos::kOk;
  // With O_CREAT, only a directory on the way can be missing.
  return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);
}

std::int16_t LogFile::Append(std::string_view text) {
  if (fd_ < 0) return dos::kAccessDenied;
  const std::int64_t deadline = MonotonicMs() + kWaitMs;
  // Asked without blocking and polled every 5 ms, since a blocking flock has no time limit. The
  // deadline covers the wait for the lock, not the writing.
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return FromErrno(errno);
    if (MonotonicMs() >= deadline) return dos::kLockViolation;
    SleepMs(5);
  }
  std::int16_t status = dos::kOk;
  // A short write goes on with the rest under the same lock.
  while (!text.empty()) {
    const ssize_t written = write(fd_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      status = FromErrno(errno);
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // The descriptor stays open between batches, so the lock must be given back here or other
  // writers would wait until Close.
  flock(fd_, LOCK_UN);
  return status;
}

void LogFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace quaylot
