// SPDX-License-Identifier: MIT
#include "board/same_content.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace quaylot {
namespace {

// Also the limit up to which the first hash already covers a whole file.
constexpr std::size_t kFirstBlock = 4096;
// SameBytes fills both of its buffers in steps of the first one's size, so the second must be at
// least as large; ConfirmGroups makes both this long.
constexpr std::size_t kChunk = 256 * 1024;

std::optional<std::uint64_t> FirstBlockHash(FileServices& files, const FilePath& path) {
  ByteFile file;
  if (file.OpenRead(files, path) != dos::kOk) return std::nullopt;
  char block[kFirstBlock];
  std::size_t have = 0;
  // A read may give fewer bytes than asked. Hashing whatever the first read gave could part two
  // equal files, so the block is filled until it is full or the file ends.
  while (have < kFirstBlock) {
    const ByteCount n = file.Read(block + have, kFirstBlock - have);
    if (n.failed) return std::nullopt;
    if (n.bytes == 0) break;
    have += n.bytes;
  }
  // Only the bytes read are hashed; the rest of the block is not initialised.
  return XXH3_64bits(block, have);
}

struct FullHash {
  std::uint64_t low = 0, high = 0;
  bool operator<(const FullHash& other) const { return std::tie(low, high) < std::tie(other.low, other.high); }
};

// The caller lends the buffer so that one serves for all files. It must not be empty, as a read of
// no bytes counts as the end of the file.
std::optional<FullHash> WholeHash(FileServices& files, const FilePath& path, std::vector<char>& buffer) {
  ByteFile file;
  if (file.OpenRead(files, path) != dos::kOk) return std::nullopt;
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr) return std::nullopt;
  XXH3_128bits_reset(state);
  bool ok = true;
  for (;;) {
    const ByteCount n = file.Read(buffer.data(), buffer.size());
    // A failure leaves the loop instead of returning, so that the hash state is still freed below.
    if (n.failed) ok = false;
    if (n.failed || n.bytes == 0) break;
    XXH3_128bits_update(state, buffer.data(), n.bytes);
  }
  const XXH128_hash_t hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  if (!ok) return std::nullopt;
  return FullHash{hash.low64, hash.high64};
}

// Byte-for-byte comparison: a hash match is not proof.
bool SameBytes(FileServices& files, const FilePath& a, const FilePath& b, std::vector<char>& buffer_a,
               std::vector<char>& buffer_b) {
  ByteFile file_a, file_b;
  if (file_a.OpenRead(files, a) != dos::kOk || file_b.OpenRead(files, b) != dos::kOk) return false;
  for (;;) {
    const ByteCount n = file_a.Read(buffer_a.data(), buffer_a.size());
    if (n.failed) return false;
    std::size_t have = 0;
    // The second file may come in smaller pieces, so it is read until it has matched the first
    // one's count. Ending sooner means the files differ.
    while (have < n.bytes) {
      const ByteCount m = file_b.Read(buffer_b.data() + have, n.bytes - have);
      if (m.failed || m.bytes == 0) return false;
      have += m.bytes;
    }
    // The first file has ended; asking the second for one more byte shows whether it is longer,
    // which can happen when a file grew after its size was taken.
    if (n.bytes == 0) {
      const ByteCount end = file_b.Read(buffer_b.data(), 1);
      return !end.failed && end.bytes == 0;
    }
    if (std::memcmp(buffer_a.data(), buffer_b.data(), n.bytes) != 0) return false;
  }
}

// Splits members that hash alike into groups that are byte for byte alike.
void ConfirmGroups(FileServices& services, const std::vector<ContentFile>& files, std::vector<std::size_t> members,
                   std::vector<std::vector<std::size_t>>& groups) {
  std::vector<char> buffer_a(kChunk), buffer_b(kChunk);
  // Each round compares the rest with the first member. If 3 equals 8 and 5 equals 9, the members
  // 3, 5, 8, 9 give the group 3, 8 and then 5, 9. The first member leaves in every round, so the
  // loop ends, and one that cannot be read drops out alone.
  while (members.size() > 1) {
    std::vector<std::size_t> same{members.front()}, rest;
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (SameBytes(services, files[members.front()].path, files[members[i]].path, buffer_a, buffer_b)) {
        same.push_back(members[i]);
      } else {
        rest.push_back(members[i]);
      }
    }
    if (same.size() > 1) groups.push_back(std::move(same));
    members = std::move(rest);
  }
}

}  // namespace

std::vector<std::vector<std::size_t>> FindSameContent(FileServices& services, const std::vector<ContentFile>& files,
                                                      const ContentProgress& progress) {
  // Sizes first: only a size that two distinct files share makes candidates.
  std::unordered_map<std::int64_t, std::vector<std::size_t>> by_size;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].size <= 0) continue;
    // Device and inode must be filled in by the caller: two files left at the default 0 and 0
    // would count as one.
    if (!seen.insert({files[i].device, files[i].inode}).second) continue;
    by_size[files[i].size].push_back(i);
  }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<char> buffer(kChunk);
  std::vector<std::int64_t> sizes;
  std::size_t candidates = 0, looked_at = 0;
  for (const auto& [size, members] : by_size) {
    if (members.size() < 2) continue;
    sizes.push_back(size);
    candidates += members.size();
  }
  // The map has no fixed order; sorting makes the work go from small files to large.
  std::sort(sizes.begin(), sizes.end());
  for (const std::int64_t size : sizes) {
    std::map<std::uint64_t, std::vector<std::size_t>> by_first;
    for (const std::size_t i : by_size[size]) {
      if (const auto hash = FirstBlockHash(services, files[i].path)) by_first[*hash].push_back(i);
      // Files that could not be read count too, so the total is reached. The last call comes
      // before the whole hashes and comparisons of the last size.
      if (progress) progress(++looked_at, candidates);
    }
    for (auto& [first, members] : by_first) {
      if (members.size() < 2) continue;
      // A file of 4096 bytes was hashed whole already, so only the comparison is left; one of 4097
      // needs the second hash.
      if (static_cast<std::size_t>(size) <= kFirstBlock) {
        ConfirmGroups(services, files, members, groups);
        continue;
      }
      std::map<FullHash, std::vector<std::size_t>> by_whole;
      for (const std::size_t i : members) {
        if (const auto hash = WholeHash(services, files[i].path, buffer)) by_whole[*hash].push_back(i);
      }
      for (auto& [whole, same] : by_whole) {
        if (same.size() > 1) ConfirmGroups(services, files, same, groups);
      }
    }
  }
  // In the order of the files given, so that reports name the first one first.
  for (auto& group : groups) std::sort(group.begin(), group.end());
  // Groups were gathered by size. A file is in one group at most, so the first indexes differ and
  // decide the order: 0, 9 comes before 4, 7.
  std::sort(groups.begin(), groups.end());
  return groups;
}

}  // namespace quaylot
