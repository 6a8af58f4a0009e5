// SPDX-License-Identifier: MIT
// Gathers the converter's output and writes it a whole buffer at a time. Every write but
// the last starts and ends on a page of the file: the page cache takes such writes markedly
// faster than ones that share a page with the write before. Once the output has filled one
// buffer, a side thread writes the full buffers, in turn, while the next ones fill.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "convert/side_thread.h"
#include "platform/host_file.h"

namespace quaylot {

class BlockWriter {
 public:
  static constexpr std::size_t kPage = 4096;
  // Buffers in turn: a write that takes longer than the conversion of a buffer holds the
  // conversion up only when it goes on for longer than the rest take to fill.
  static constexpr int kBuffers = 4;

  // `buffer_size`: a whole number of pages, at least two; `slack`: bytes that may be
  // written past the room asked for; `side_thread`: whether the full buffers are written
  // on a side thread (else at once).
  BlockWriter(HostFile& file, std::size_t buffer_size, std::size_t slack, bool side_thread);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Makes room for `size` bytes (at most a page less than the buffer) at Cursor(); false
  // when a write failed (see the file's Error()).
  bool Reserve(std::size_t size) { return size_ - used_ >= size || WritePages(); }
  char* Cursor() { return buffer_ + used_; }
  // The furthest the cursor may go and still have room for `size` bytes after it.
  char* CursorLimit(std::size_t size) { return buffer_ + (size_ - size); }
  void MoveCursor(char* to) { used_ = static_cast<std::size_t>(to - buffer_); }
  bool Append(const char* data, std::size_t size);
  // Writes everything and waits for it; false when a write failed.
  bool Flush();

 private:
  // Hands the whole pages of the buffer to the side thread and goes on in the next
  // buffer with the rest. The buffer always starts on a page of the file.
  bool WritePages();
  // Waits for every write; false when one failed.
  bool Written();

  HostFile& file_;
  const std::size_t size_;
  std::unique_ptr<char[]> buffers_[kBuffers];
  std::uint64_t last_write_[kBuffers] = {};  // the side thread's job that last wrote each
  int current_ = 0;
  char* buffer_;
  std::size_t used_ = 0;
  std::atomic<bool> failed_ = false;  // set by a write on the side thread
  // Last, so that it waits for its write before the buffers go.
  SideThread writing_;
};

}  // namespace quaylot
