// SPDX-License-Identifier: MIT
// Writing a file's new pages to the disk while more of it is being written, so that the
// flush before a copy is named finds little left to do: a long copy then costs about the
// longer of the copy and the disk's write instead of their sum.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace quaylot {

// Starts the writes on a thread of its own, so that the copy is never held up by them.
// Only a hint: the flush still decides, and any write fault shows there. Where no thread
// can be started it does nothing.
class WriteBehind {
 public:
  explicit WriteBehind(const ByteFile& file);
  // Waits for the write it started last to be handed to the disk.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file's first `end` bytes are written and may go to the disk.
  void WrittenUpTo(std::int64_t end);

 private:
  void Run();

  const ByteFile& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t written_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace quaylot
