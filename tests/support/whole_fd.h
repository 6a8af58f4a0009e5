// SPDX-License-Identifier: MIT
// Whole writes, reads and locks on a file descriptor with plain POSIX calls, each retried
// after a signal: for the test programs that write lists as other programs do (the
// second writers of the key storm and the races, fsprobe on a cluster node), which link
// nothing of Quaylot.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quaylot::testing {

// Writes all of `bytes` at the file offset (or at `offset` with pwrite when it is not
// negative); false with errno set when a write fails.
inline bool WriteAll(int fd, std::string_view bytes, off_t offset = -1) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = offset >= 0 ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done))
                                  : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole file from offset 0 into `out`; false with errno set when a read fails.
inline bool ReadAll(int fd, std::string& out) {
  out.clear();
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(block, static_cast<std::size_t>(n));
    at += n;
  }
}

// lockf(`how`) over the whole file: from offset 0, to the end and beyond.
inline bool LockWhole(int fd, int how) {
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  while (lockf(fd, how, 0) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace quaylot::testing
