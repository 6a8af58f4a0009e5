#include "convert/block_writer.h"

#include <algorithm>
#include <cstring>

namespace quaylot {

BlockWriter::BlockWriter(HostFile& file, std::size_t buffer_size, std::size_t slack)
    : file_(file),
      size_(buffer_size),
      buffers_{std::make_unique_for_overwrite<char[]>(buffer_size + slack),
               std::make_unique_for_overwrite<char[]>(buffer_size + slack)},
      buffer_(buffers_[0].get()) {}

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
  writing_.Wait();
  if (failed_ || !file_.Write(buffer_, used_)) return false;
  used_ = 0;
  return true;
}

bool BlockWriter::WritePages() {
  writing_.Wait();
  if (failed_) return false;
  const std::size_t pages = used_ / kPage * kPage;
  current_ = 1 - current_;
  char* const next = buffers_[current_].get();
  std::memcpy(next, buffer_ + pages, used_ - pages);
  const char* const full = buffer_;
  writing_.Start([this, full, pages] { failed_ = !file_.Write(full, pages); });
  buffer_ = next;
  used_ -= pages;
  return true;
}

}  // namespace quaylot
