// SPDX-License-Identifier: MIT
// Inside the file services: the names of host directories, kept so that matching a name
// without regard to letter case does not read the same directory again and again. Each
// FileServices owns one. FindCaseless (files_resolve.h) is the way in; nothing outside
// the file services, their tests and benchmarks includes this.
//
// A directory's names are trusted only while a stat of it shows the same device, inode,
// modification and change times as when they were read. A directory that changed less
// than kNameCacheSettle ago is read afresh on every look-up instead: a time stamp
// cannot tell two changes made in the same tick of the file system's clock (two seconds
// on FAT), so names read in that tick could miss the second change. Within one
// operation (FileOperation) names that a look-up found stand for the rest of it, also
// those of a directory that changed just now; a name not found is looked for afresh.
//
// A small directory (the parents of the areas, most areas) is kept whole. Of a larger
// one only the spellings of the names asked in it are kept, with the names asked:
// another name costs one more pass over the directory, and a directory of 100,000 files
// costs no more memory than a small one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files_resolve.h"

namespace quaylot::files_detail {

inline constexpr std::int64_t kNameCacheSettle = 2'000'000'000;  // nanoseconds
// A directory of at most this many names is kept whole.
inline constexpr std::size_t kNameCacheWhole = 4096;
// Of a larger directory at most this many names asked are kept; past that it starts
// again from the last one.
inline constexpr std::size_t kNameCacheAsked = 64;
// At most this many directories and names are kept; past that everything is dropped
// and the cache fills again from the directories in use.
inline constexpr std::size_t kNameCacheDirectories = 4096;
inline constexpr std::size_t kNameCacheNames = 1u << 16;

struct NameCacheStats {
  std::size_t directories = 0;  // directories whose names are kept now
  std::size_t names = 0;        // names kept, the names asked in large directories counted
  std::uint64_t reads = 0;      // directory reads since the cache was made
};

// Names of one directory, sorted without case and then in byte order, with the status
// that proves them current: all of them, or (`whole` false) those that spell one of
// the names `asked` alike.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtim {
  }, ctim{};
  bool whole = true;
  std::vector<std::string> asked;
  std::string text;  // the names, one after the other
  struct Item {
    std::uint32_t offset, length;
    unsigned char type;  // d_type as readdir gave it
  };
  std::vector<Item> items;

  bool Matches(const struct stat& st) const;
  // Whether the names kept tell every spelling of `name` the directory has.
  bool Covers(std::string_view name) const;
  bool WasAsked(std::string_view name) const;
  std::uint64_t checked_in = 0;  // the operation whose stat last showed the names current
  bool settled = true;           // read after the directory stood still (kNameCacheSettle)
  std::string_view Text(const Item& item) const { return std::string_view(text).substr(item.offset, item.length); }
  std::size_t Size() const { return items.size() + asked.size(); }
};

// What one operation (FileOperation) knows of the directories it resolved: by the host
// path a directory text would have if spelt exactly, the directory found for it; and the
// directories whose way the link rules passed. Each with the identity it had then, so
// that one stat tells whether the path still leads there.
struct OperationMemo {
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool Is(const struct stat& st) const { return st.st_dev == dev && st.st_ino == ino; }
  };
  struct Resolved {
    std::string host;
    Identity identity;
  };
  std::unordered_map<std::string, Resolved> resolved;
  std::unordered_map<std::string, Identity> links_checked;
  // The kernel's mount table as first read in the operation (empty: not yet).
  std::string mount_info;
};

class NameCache {
 public:
  explicit NameCache(std::function<std::int64_t()> wall_clock) : wall_clock_(std::move(wall_clock)) {}

  // With `within_operation`, names that a stat showed current earlier in the same
  // operation answer a look-up that finds a spelling without asking the disk again (a
  // look-up that finds none still does).
  std::int16_t Find(const std::string& host_dir, std::string_view name, Want want, std::string& found,
                    bool within_operation = false);
  NameCacheStats Stats() const { return NameCacheStats{listings_.size(), names_, reads_}; }
  std::int64_t Now() const { return wall_clock_(); }

  // Whether names read earlier in this operation show that `host_dir` holds no entry
  // spelt exactly `name` (false when they cannot tell).
  bool KnownAbsent(const std::string& host_dir, std::string_view name) const;

  void BeginOperation();
  void EndOperation();
  // The memo of the operation in progress; nullptr when none is.
  OperationMemo* Operation() { return depth_ > 0 ? &memo_ : nullptr; }

 private:
  using Listings = std::unordered_map<std::string, Listing>;

  bool Settled(const struct stat& st) const;
  void Forget(Listings::iterator it);
  void Keep(const std::string& host_dir, Listing&& listing);

  std::function<std::int64_t()> wall_clock_;
  Listings listings_;
  std::size_t names_ = 0;
  std::uint64_t reads_ = 0;
  int depth_ = 0;
  std::uint64_t operation_ = 0;  // counts operations begun; 0 for none yet
  OperationMemo memo_;
};

}  // namespace quaylot::files_detail
