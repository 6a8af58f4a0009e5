// Inside the file services: the names of host directories, kept so that matching a name
// without regard to letter case does not read the same directory again and again.
// FindCaseless (files_resolve.h) is the way in; nothing outside the file services, their
// tests and benchmarks includes this.
//
// A directory's names are trusted only while a stat of it shows the same device, inode,
// modification and change times as when they were read. A directory that changed less
// than kNameCacheSettle ago is read afresh on every look-up instead: a time stamp
// cannot tell two changes made in the same tick of the file system's clock (two seconds
// on FAT), so names read in that tick could miss the second change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quaylot::files_detail {

inline constexpr std::int64_t kNameCacheSettle = 2'000'000'000;  // nanoseconds
// At most this many directories and names are kept; past that everything is dropped
// and the cache fills again from the directories in use.
inline constexpr std::size_t kNameCacheDirectories = 4096;
inline constexpr std::size_t kNameCacheNames = 1u << 20;

struct NameCacheStats {
  std::size_t directories = 0;  // directories whose names are kept now
  std::size_t names = 0;
  std::uint64_t reads = 0;  // directory reads since the program started
};
NameCacheStats GetNameCacheStats();

}  // namespace quaylot::files_detail
