// SPDX-License-Identifier: MIT
#include "convert/block_reader.h"

#include <cstring>

namespace quaylot {

BlockReader::BlockReader(HostFile& file, std::size_t block_size, std::size_t room_before, std::size_t slack,
                         bool read_ahead)
    : file_(file),
      block_size_(block_size),
      room_before_(room_before),
      slack_(slack),
      buffers_{std::make_unique_for_overwrite<char[]>(room_before + block_size + slack),
               std::make_unique_for_overwrite<char[]>(room_before + block_size + slack)},
      may_read_ahead_(read_ahead) {}

long BlockReader::Next(char*& block) {
  long got = 0;
  if (reading_ahead_) {
    reading_.Wait();
    current_ = 1 - current_;
    got = read_ahead_;
  } else {
    got = file_.Read(Block(current_), block_size_);
  }
  block = Block(current_);
  // What lies past the bytes read is read too (and left out) by whole-window scans.
  if (got >= 0) std::memset(block + got, 0, slack_);
  // A regular file gives less than a full block only at its end.
  reading_ahead_ = may_read_ahead_ && got == static_cast<long>(block_size_) && file_.Regular();
  if (reading_ahead_) {
    char* const next = Block(1 - current_);
    reading_.Start([this, next] { read_ahead_ = file_.Read(next, block_size_); });
  }
  return got;
}

}  // namespace quaylot
