// SPDX-License-Identifier: MIT
#include "platform/files_cache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace quaylot {

FileServices::FileServices(std::function<std::int64_t()> wall_clock)
    : names_(std::make_unique<files_detail::NameCache>(std::move(wall_clock))) {}
FileServices::~FileServices() = default;
std::int64_t FileServices::Now() const { return names_->Now(); }

FileOperation::FileOperation(FileServices& files) : files_(files) { files_.names().BeginOperation(); }
FileOperation::~FileOperation() { files_.names().EndOperation(); }

namespace files_detail {

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Compares names as the look-up matches them: ASCII letters without case.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct Name {
  std::string_view text;
  unsigned char type;  // d_type as readdir gave it
};

// The kind of a directory's entry. d_type tells it for directories and regular files;
// for a link (whose target may change without its directory changing) and for a file
// system that does not fill d_type the disk is asked each time.
bool IsKind(const std::string& host_dir, const Name& name, Want want) {
  if (want == Want::kAny) return true;
  if (name.type == DT_DIR) return want == Want::kDirectory;
  if (name.type == DT_REG) return want == Want::kRegular;
  if (name.type != DT_UNKNOWN && name.type != DT_LNK) return false;
  struct stat st;
  if (stat(Join(host_dir, name.text).c_str(), &st) != 0) return false;
  return want == Want::kDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The choice among the `count` names that spell the wanted name alike, `at(i)` giving
// them in byte order: the first of the wanted kind, else the first of any kind.
template <typename At>
void Pick(const std::string& host_dir, std::size_t count, At at, Want want, std::string& found) {
  for (std::size_t i = 0; i < count; ++i) {
    const Name candidate = at(i);
    if (IsKind(host_dir, candidate, want)) {
      found.assign(candidate.text);
      return;
    }
  }
  found.assign(at(0).text);
}

// One pass over a directory that may still be changing, keeping nothing.
std::int16_t Scan(DIR* dir, const std::string& host_dir, std::string_view name, Want want, std::string& found) {
  std::vector<std::pair<std::string, unsigned char>> spellings;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == ".." || !EqualsIgnoringCase(candidate, name)) continue;
    spellings.emplace_back(candidate, entry->d_type);
  }
  closedir(dir);
  if (spellings.empty()) return dos::kFileNotFound;
  std::sort(spellings.begin(), spellings.end());
  Pick(
      host_dir, spellings.size(),
      [&](std::size_t i) {
        return Name{spellings[i].first, spellings[i].second};
      },
      want, found);
  return dos::kOk;
}

}  // namespace

bool Listing::Matches(const struct stat& st) const {
  return st.st_dev == dev && st.st_ino == ino && SameTime(st.st_mtim, mtim) && SameTime(st.st_ctim, ctim);
}

bool Listing::WasAsked(std::string_view name) const {
  return std::any_of(asked.begin(), asked.end(), [&](const std::string& a) { return EqualsIgnoringCase(a, name); });
}

bool Listing::Covers(std::string_view name) const { return whole || WasAsked(name); }

namespace {

void AddName(Listing& listing, std::string_view name, unsigned char type) {
  listing.items.push_back(
      Listing::Item{static_cast<std::uint32_t>(listing.text.size()), static_cast<std::uint32_t>(name.size()), type});
  listing.text.append(name);
}

// From a whole listing grown too large, the names that spell an asked name alike.
void KeepOnlyAsked(Listing& listing) {
  Listing kept;
  for (const Listing::Item& item : listing.items) {
    if (listing.WasAsked(listing.Text(item))) AddName(kept, listing.Text(item), item.type);
  }
  listing.whole = false;
  listing.text = std::move(kept.text);
  listing.items = std::move(kept.items);
}

Name At(const Listing& listing, const Listing::Item& item) { return Name{listing.Text(item), item.type}; }

// The spellings kept of `name`, chosen as Pick does.
std::int16_t Look(const std::string& host_dir, const Listing& listing, std::string_view name, Want want,
                  std::string& found) {
  const auto first = std::lower_bound(listing.items.begin(), listing.items.end(), name,
                                      [&](const Listing::Item& item, std::string_view wanted) {
                                        return CompareFolded(listing.Text(item), wanted) < 0;
                                      });
  auto last = first;
  while (last != listing.items.end() && CompareFolded(listing.Text(*last), name) == 0) ++last;
  if (first == last) return dos::kFileNotFound;
  Pick(
      host_dir, static_cast<std::size_t>(last - first), [&](std::size_t i) { return At(listing, first[i]); }, want,
      found);
  return dos::kOk;
}

// Every name of the open directory into `listing` while it stays small, else only the
// spellings of the names asked. False when the read failed part-way.
bool ReadNames(DIR* dir, Listing& listing) {
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) return errno == 0;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!listing.whole && !listing.WasAsked(name)) continue;
    AddName(listing, name, entry->d_type);
    if (listing.whole && listing.items.size() > kNameCacheWhole) KeepOnlyAsked(listing);
  }
}

}  // namespace

// Both times count: setting a directory's modification time back (as tar and rsync do
// after filling it) leaves only the change time to show that it changed just now.
bool NameCache::Settled(const struct stat& st) const {
  const std::int64_t newest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  return wall_clock_() - newest > kNameCacheSettle;
}

bool NameCache::KnownAbsent(const std::string& host_dir, std::string_view name) const {
  const auto kept = listings_.find(host_dir);
  if (depth_ == 0 || kept == listings_.end() || kept->second.checked_in != operation_ || !kept->second.Covers(name)) {
    return false;
  }
  const Listing& listing = kept->second;
  auto at = std::lower_bound(listing.items.begin(), listing.items.end(), name,
                             [&](const Listing::Item& item, std::string_view wanted) {
                               return CompareFolded(listing.Text(item), wanted) < 0;
                             });
  for (; at != listing.items.end() && CompareFolded(listing.Text(*at), name) == 0; ++at) {
    if (listing.Text(*at) == name) return false;
  }
  return true;
}

void NameCache::BeginOperation() {
  if (depth_++ == 0) ++operation_;
}

void NameCache::EndOperation() {
  if (--depth_ > 0) return;
  memo_.resolved.clear();
  memo_.links_checked.clear();
  memo_.mount_info.clear();
}

std::int16_t NameCache::Find(const std::string& host_dir, std::string_view name, Want want, std::string& found,
                             bool within_operation) {
  const char* path = host_dir.empty() ? "." : host_dir.c_str();
  struct stat st;
  Listing listing;
  const auto kept = listings_.find(host_dir);
  if (kept != listings_.end()) {
    if (within_operation && depth_ > 0 && kept->second.checked_in == operation_ && kept->second.Covers(name) &&
        Look(host_dir, kept->second, name, want, found) == dos::kOk) {
      return dos::kOk;
    }
    if (kept->second.settled && stat(path, &st) == 0 && kept->second.Matches(st) && kept->second.Covers(name)) {
      if (depth_ > 0) kept->second.checked_in = operation_;
      return Look(host_dir, kept->second, name, want, found);
    }
    // Read again, for this name and those asked before (a large directory keeps their
    // spellings).
    if (kept->second.asked.size() < kNameCacheAsked) listing.asked = kept->second.asked;
    Forget(kept);
  }
  if (!listing.WasAsked(name)) listing.asked.emplace_back(name);

  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EMFILE || errno == ENFILE ? dos::kTooManyOpenFiles : dos::kFileNotFound;
  // The status of the open directory itself, taken before its names are read: any
  // change after this moment gives it other times.
  if (fstat(fd, &st) != 0) {
    close(fd);
    return dos::kFileNotFound;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return errno == EMFILE || errno == ENFILE ? dos::kTooManyOpenFiles : dos::kFileNotFound;
  }
  ++reads_;
  // Names of a directory that changed just now serve only the operation that read
  // them, and only for the spellings they hold.
  listing.settled = Settled(st);
  if (!listing.settled && depth_ == 0) return Scan(dir, host_dir, name, want, found);

  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  listing.mtim = st.st_mtim;
  listing.ctim = st.st_ctim;
  if (depth_ > 0) listing.checked_in = operation_;
  const bool complete = ReadNames(dir, listing);
  closedir(dir);
  std::sort(listing.items.begin(), listing.items.end(), [&](const Listing::Item& a, const Listing::Item& b) {
    const std::string_view x = listing.Text(a), y = listing.Text(b);
    const int folded = CompareFolded(x, y);
    return folded != 0 ? folded < 0 : x < y;
  });
  const std::int16_t status = Look(host_dir, listing, name, want, found);
  // Names cut short by a failed read answer this look-up as the directory read
  // always did, but are not kept.
  if (complete) Keep(host_dir, std::move(listing));
  return status;
}

void NameCache::Forget(Listings::iterator it) {
  names_ -= it->second.Size();
  listings_.erase(it);
}

void NameCache::Keep(const std::string& host_dir, Listing&& listing) {
  if (listing.whole) listing.asked.clear();
  if (listing.Size() > kNameCacheNames) return;
  if (listings_.size() >= kNameCacheDirectories || names_ + listing.Size() > kNameCacheNames) {
    listings_.clear();
    names_ = 0;
  }
  names_ += listing.Size();
  listings_.insert_or_assign(host_dir, std::move(listing));
}

std::int16_t FindCaseless(FileServices& files, const std::string& host_dir, std::string_view name, Want want,
                          std::string& found, bool within_operation) {
  return files.names().Find(host_dir, name, want, found, within_operation);
}

}  // namespace files_detail
}  // namespace quaylot
