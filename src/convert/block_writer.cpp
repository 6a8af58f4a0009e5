// SPDX-License-Identifier: MIT
#include "convert/block_writer.h"

#include <algorithm>
#include <cstring>

namespace quaylot {

// Output gathers in one buffer of a ring; when room runs out, its whole pages go to writing_ as a
// job and the odd bytes open the next buffer. A failed job only sets failed_, so the caller learns
// of it from a later WritePages or Flush.
BlockWriter::BlockWriter(HostFile& file, std::size_t buffer_size, std::size_t slack, bool side_thread)
    : file_(file), size_(buffer_size), writing_(side_thread) {
  for (auto& buffer : buffers_) buffer = std::make_unique_for_overwrite<char[]>(buffer_size + slack);
  buffer_ = buffers_[0].get();
}

bool BlockWriter::Append(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == size_ && !WritePages()) return false;
    const std::size_t taken = std::min(size, size_ - used_);
    std::memcpy(buffer_ + used_, data, taken);
    used_ += taken;
    data += taken;
    size -= taken;
  }
  return true;
}

bool BlockWriter::Flush() {
  // Waiting first puts the tail after the pages already handed over, and leaves file_ to this
  // thread alone.
  if (!Written() || !file_.Write(buffer_, used_)) return false;
  used_ = 0;
  return true;
}

bool BlockWriter::Written() {
  writing_.Wait();
  return !failed_;
}

bool BlockWriter::WritePages() {
  // With used_ at 10000, 8192 bytes are written and 1808 move on.
  const std::size_t pages = used_ / kPage * kPage;
  const int next = (current_ + 1) % kBuffers;
  // The next buffer may still be the source of its previous write, which the copy below would
  // overwrite.
  writing_.WaitFor(last_write_[next]);
  // After a failure the file's error is read here: no write may still be under way.
  if (failed_) return Written();
  char* const next_buffer = buffers_[next].get();
  std::memcpy(next_buffer, buffer_ + pages, used_ - pages);
  const char* const full = buffer_;
  last_write_[current_] = writing_.Start([this, full, pages] {
    // Once one write fails, later jobs skip theirs, so nothing lands after the gap.
    if (!failed_ && !file_.Write(full, pages)) failed_ = true;
  });
  current_ = next;
  buffer_ = next_buffer;
  used_ -= pages;
  return true;
}

}  // namespace quaylot
