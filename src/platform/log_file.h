// SPDX-License-Identifier: MIT
// A log that other programs, or other runs of quaylot from cron, append to as well:
// each batch of lines goes in one write at the end of the file, under an flock of it,
// so that no two writers' lines are mixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaylot {

class LogFile {
 public:
  // How long a batch waits for another writer's lock.
  static constexpr int kWaitMs = 10000;

  LogFile() = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the host file `path` for appending, made when missing (readable by all, as
  // the umask allows); 0, or the result code of the failure.
  std::int16_t Open(const std::string& path);
  // Appends `text` (whole lines) in one write under the file's lock; 0, or the result
  // code (kLockViolation when another writer held the lock for kWaitMs).
  std::int16_t Append(std::string_view text);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace quaylot
