// SPDX-License-Identifier: MIT
// A directory on another file system than the tests' temporary directories, for moves
// that cannot be a rename, and a file system of a given size, for a disk too small for
// a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace quaylot::testing {

class OtherFileSystem {
 public:
  enum class Size { kAtLeast, kExactly };
  // With room for `bytes`: /dev/shm where that is another file system with that much
  // free, else a tmpfs of that size mounted for the test; with Size::kExactly always
  // the tmpfs. A mount needs root; it is made in a mount namespace of the test
  // process's own where it can be, so that nothing of it outlives the process. When
  // neither is possible, ok() is false and why_not() says why: the test is then skipped.
  explicit OtherFileSystem(std::uint64_t bytes = std::uint64_t{1} << 30, Size size = Size::kAtLeast);
  ~OtherFileSystem();
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;

  bool ok() const { return dir_ != nullptr; }
  const std::string& why_not() const { return why_not_; }
  std::string Path(std::string_view relative = "") const { return dir_->Path(relative); }
  // Moves the directory `dir` with everything in it here, and leaves a link to it in its
  // place, so that paths through `dir` lead to this file system.
  void Take(const std::string& dir) const;

 private:
  bool Mount(std::uint64_t bytes);
  std::string mount_point_;
  std::unique_ptr<TempDir> dir_;
  std::string why_not_;
};

}  // namespace quaylot::testing
