// SPDX-License-Identifier: MIT
// An advisory lock (fcntl) on a list file, held from reading the file to writing it back,
// so that two Quaylots, or any program that locks the list with fcntl, never write it
// at the same time. fcntl locks also work over NFS. The lock is advisory: a program that
// does not lock is not stopped, which is why a save still compares the file with what
// it loaded (see the list saver).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quaylot {

class FileLock {
 public:
  // How long a save waits for another program's lock before it gives up and says so.
  static constexpr int kWaitMs = 2000;

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file `path` names, following a link under the link rules (CheckListLink).
  // 0 when locked (a device or another file that is no regular file is not locked, but
  // gives 0 too); 2 when there is no such file; kDanglingLink or kForeignLink for a link
  // that must not be followed; kLockViolation when another program still holds the
  // lock after `wait_ms`.
  std::int16_t Acquire(FileServices& files, const FilePath& path, int wait_ms = kWaitMs);
  void Release();

  // Whether, when it was locked, another process had the file open for writing (an
  // upload processor that keeps the list open). Its later writes would go to a file no
  // one names if the list were replaced by a new one: it is rewritten in place instead.
  // False when this cannot be told (another user's file, a network file system).
  bool OthersWriting() const { return others_writing_; }
  // Writes `content` as the locked file's whole contents in place, flushed.
  std::int16_t Rewrite(std::string_view content);
  // The file locked, by its host path as found (links followed): reading and writing it
  // through this path needs no second search for its spelling.
  FilePath Locked() const { return FilePath::Path(host_); }

 private:
  std::string host_;
  int fd_ = -1;
  bool writable_ = false;
  bool others_writing_ = false;
};

}  // namespace quaylot
