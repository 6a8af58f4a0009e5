// SPDX-License-Identifier: MIT
// A list file opened for one writer at a time, and written in place. Upload processors,
// scripts, editors and other Quaylots write the same lists, each locking in its own way,
// or not at all; so every list write takes both advisory locks on the one descriptor (an
// fcntl lock, which lockf(3) and other Quaylots take too, and an flock(2) lock, which
// flock(1) takes), and a write lease where the kernel grants one, under which another
// process's open(2) of the file waits until the write is over (an unlocked `>>` too).
// The file is never replaced: what a writer that keeps it open writes later still lands
// in it. A write that a crash cuts short is put whole by the next reader (pending_write.h).
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/pending_write.h"

namespace quaylot {

// What FileLock::Write came to.
struct InPlaceWrite {
  std::int16_t status = 0;  // 0: written; else the file is as it was (or put whole again)
  std::string moved;        // others' bytes the write found appended and moved behind its own
  // The file, opened afresh after the write, starts with the bytes written and `moved`
  // (false: another program wrote into it meanwhile).
  bool verified = false;
};

class FileLock {
 public:
  // How long a write waits for another program's lock before it gives up and says so.
  static constexpr int kWaitMs = 2000;

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the file `path` names for writing, following a link under the link rules
  // (CheckListLink), and locks it; then puts whole a write of it that a crash cut short.
  // 0 when locked (a device is opened, not locked); 2 when there is no such file;
  // kDanglingLink or kForeignLink for a link that must not be followed; 5 for a file that
  // may not be written here (read-only, another user's, no regular file or device);
  // kLockViolation when another program still holds a lock after `wait_ms`.
  std::int16_t Acquire(FileServices& files, const FilePath& path, int wait_ms = kWaitMs);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // Whether the name `path` still leads to the locked file (a program that does not lock
  // may have renamed another file over it).
  // Whether the locked file's owner write bit is clear (the read-only rule).
  bool HeldReadOnly() const;
  bool StillNamed(FileServices& files, const FilePath& path);
  // A device (a list linked to /dev/full): written as it is, with no lock and no merge.
  bool IsDevice() const { return device_; }
  // The locked file's identity, with its size now.
  FileIdentity Identity() const;

  // The write lease, taken again where a write needs it (Acquire takes it first). Its
  // holder must not open the file a second time: that open would wait for itself.
  bool TakeLease();
  void DropLease();
  bool HasLease() const { return lease_; }

  // The whole file, read through the locked descriptor; refused (5) past 64 MiB.
  std::int16_t ReadAll(std::string& bytes);
  // Writes `after` in place of `before`, the file's bytes as ReadAll gave them, with a
  // pending copy kept while it runs (see in_place_write.cpp for how); gives the lease up
  // and reads the file back through a fresh open.
  InPlaceWrite Write(std::string_view before, std::string_view after);
  // The bytes, as they are, to a device.
  std::int16_t WriteDevice(std::string_view content);
  // Removes the file's name while it still names the locked file.
  std::int16_t Remove();

 private:
  std::int16_t Open(FileServices& files, const FilePath& path, std::int64_t deadline, bool& again);
  std::int16_t Lock(std::int64_t deadline, bool& again);
  void RepairInterrupted();
  std::int16_t WriteInPlace(std::string_view before, std::string_view after, PendingWrite& pending,
                            std::string& moved, bool& touched);
  std::int16_t AppendTail(std::string_view tail, std::int64_t& at);
  std::int16_t CutOut(std::int64_t from, std::int64_t to, PendingWrite* pending, std::string& moved);
  bool StartsWith(std::string_view bytes) const;
  bool ReadBack(std::string& bytes) const;
  void PutStaleAppendRight(std::string_view now, const std::string& whole, std::size_t written, InPlaceWrite& result);

  static constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;

  std::string named_;  // the list's name as found
  std::string host_;   // the file it names, a link followed
  int fd_ = -1;
  bool device_ = false;
  bool lease_ = false;
  struct sigaction sigio_ {};
};

// What a list file read back after a write must hold when another node's unlocked append
// was placed by that node's kernel at a stale end of the file (one from before our write
// reached it): `written` (the bytes written, with others' bytes moved behind them) and then
// the append, whole. `now` is the file as read back; nullopt when it shows no such append:
// not a hole of NUL bytes between our text and a line, nor a line over our text's end.
std::optional<std::string> StaleAppendRepair(std::string_view written, std::string_view now);

// Puts whole a write of the list file `path` that a crash cut short, if a copy of one is
// waiting: cheap when none is (a stat of the file and of one name). Reads call it first.
void RepairInterruptedWrite(FileServices& files, const FilePath& path);

}  // namespace quaylot
