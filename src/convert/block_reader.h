// SPDX-License-Identifier: MIT
// Reads the converter's input a block at a time. Once a regular file has given a full
// block, a side thread reads the next while the last is converted. (A pipe or a terminal
// is read only when asked: a read ahead could wait there, past the end of the text, for
// bytes that never come.)
#pragma once

#include <cstddef>
#include <memory>

#include "convert/side_thread.h"
#include "platform/host_file.h"

namespace quaylot {

class BlockReader {
 public:
  // Each block has `room_before` bytes before it free for the caller, and `slack` bytes
  // after it, zeros, that may be read. `read_ahead`: whether a regular file's next block
  // may be read on the side thread.
  BlockReader(HostFile& file, std::size_t block_size, std::size_t room_before, std::size_t slack, bool read_ahead);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next block, at `block`, which stays the caller's until the next call: how many
  // bytes it holds (0 at the end), or -1 when reading failed (see the file's Error()).
  long Next(char*& block);

 private:
  char* Block(int which) { return buffers_[which].get() + room_before_; }

  HostFile& file_;
  const std::size_t block_size_, room_before_, slack_;
  std::unique_ptr<char[]> buffers_[2];
  int current_ = 0;
  const bool may_read_ahead_;
  bool reading_ahead_ = false;
  long read_ahead_ = 0;  // what the side thread read into the other buffer
  // Last, so that it waits for its read before the buffers go.
  SideThread reading_;
};

}  // namespace quaylot
