// SPDX-License-Identifier: MIT
// Directory search: one file by name, or a whole directory read once into a table.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_aside.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Names beginning with "." are hidden from the directory search.
bool IsSearchableName(std::string_view name) { return IsPlainEntryName(name) && name.front() != '.'; }

// 32-bit words in pages of their own, zero when new. Growing moves no data (mremap),
// and the pages go back to the system when the words are freed, whatever the
// allocator would do with its heap: opening a large directory a second time costs no
// more memory than the first. A new mapping comes populated, since every page of it
// is about to be written.
class Words {
 public:
  Words() = default;
  ~Words() { Free(); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  // False when the system has no memory for them.
  bool Resize(std::size_t count) {
    const std::size_t bytes = (count * sizeof(std::uint32_t) + kPage - 1) / kPage * kPage;
    if (bytes == bytes_) {
      size_ = count;
      return true;
    }
    void* moved = bytes_ == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                              : mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
    data_ = static_cast<std::uint32_t*>(moved);
    bytes_ = bytes;
    size_ = count;
    return true;
  }
  void Free() {
    if (data_ != nullptr) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = size_ = 0;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint32_t& operator[](std::size_t i) { return data_[i]; }
  std::uint32_t operator[](std::size_t i) const { return data_[i]; }

 private:
  static constexpr std::size_t kPage = 4096;
  std::uint32_t* data_ = nullptr;
  std::size_t bytes_ = 0, size_ = 0;
};

FoundFile MakeFound(std::string_view name, const struct stat& st) {
  return FoundFile{std::string(name), static_cast<std::int64_t>(st.st_size), FileTimeFromStat(st)};
}

}  // namespace

std::optional<FoundFile> FindFile(FileServices& files, const FilePath& path, std::int16_t& status) {
  status = CheckName(path, NameUse::kExisting);
  if (status != dos::kOk) return std::nullopt;
  status = dos::kFileNotFound;
  if (!IsSearchableName(path.name)) return std::nullopt;
  struct stat st;
  if (const std::optional<std::string> exact = FirstHostPath(files, path.dir, path.name);
      exact && stat(exact->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    status = dos::kOk;
    return MakeFound(path.name, st);
  }
  std::string dir;
  if ((status = ResolveDirectory(files, path.dir, dir)) != dos::kOk) return std::nullopt;
  std::string exact = Join(dir, path.name);
  if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    status = dos::kOk;
    return MakeFound(path.name, st);
  }
  std::string found;
  status = FindCaseless(files, dir, path.name, Want::kRegular, found);
  if (status != dos::kOk) return std::nullopt;
  if (stat(Join(dir, found).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    status = dos::kFileNotFound;
    return std::nullopt;
  }
  return MakeFound(found, st);
}

// The table keeps no more of each name than matching needs: a hash of the name without
// letter case, with one bit telling whether its letters are all lower case or all
// upper case (or it has none), so that it can be spelt again from the asked name. Only
// names of mixed case keep their text. Find() spells the candidates, the asked spelling
// first and then in byte order, and asks the disk for each until one is an ordinary
// file, so a hash shared by two names costs a stat and never a wrong answer.
struct DirectoryTable::Impl {
  static constexpr std::uint32_t kLowerCase = 1;

  struct MixedName {
    std::uint32_t hash;
    std::uint32_t offset;  // into mixed_text, where the name ends with a NUL
  };

  int dir_fd = -1;
  Words keys;   // while the directory is read
  Words slots;  // then open addressing; 0 is an empty slot
  std::size_t used = 0;
  std::vector<MixedName> mixed;  // sorted by hash once the directory is read
  std::string mixed_text;
  // A table taken from a listing instead: every file with its size and date, found by
  // the hash of its name with no disk access.
  std::vector<FoundFile> known;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> known_by_hash;  // hash, index into known
  mutable std::vector<std::string> spellings;  // Find's candidates, kept to spare an allocation a name
  std::vector<std::string> temp_names;          // hidden names of temporary files, seen while read
  std::int64_t read_at_ns = 0;                  // when the directory was read, by the services' clock

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (dir_fd >= 0) close(dir_fd);
  }

  // What the table keeps of a name: its hash without letter case (lowest bit clear,
  // never 0), and whether it has lower-case and upper-case letters. The name is read
  // eight bytes at a time, every byte of a word tested at once.
  struct Scanned {
    std::uint32_t hash;
    bool lower, upper;
  };
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  static constexpr std::uint64_t kHighs = kOnes * 0x80;
  // The high bit of every byte of `word` that is an ASCII letter from `first` to `last`.
  static constexpr std::uint64_t Letters(std::uint64_t word, unsigned first, unsigned last) {
    const std::uint64_t low = word & ~kHighs;
    return (low + kOnes * (0x80 - first)) & ~(low + kOnes * (0x80 - last - 1)) & ~word & kHighs;
  }
  static Scanned Scan(std::string_view name) {
    std::uint64_t hash = name.size() * 0x9e3779b97f4a7c15ull, lower = 0, upper = 0;
    for (std::size_t at = 0; at < name.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, name.data() + at, std::min<std::size_t>(8, name.size() - at));
      const std::uint64_t lower_here = Letters(word, 'a', 'z');
      lower |= lower_here;
      upper |= Letters(word, 'A', 'Z');
      hash = (hash ^ word ^ (lower_here >> 2)) * 0xff51afd7ed558ccdull;  // lower-case letters folded to upper
      hash ^= hash >> 32;
    }
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    const auto folded = static_cast<std::uint32_t>(hash) & ~kLowerCase;
    return Scanned{folded == 0 ? 2 : folded, lower != 0, upper != 0};
  }

  std::size_t Mask() const { return slots.size() - 1; }
  std::size_t Home(std::uint32_t key) const { return (key >> 1) & Mask(); }

  void Insert(std::uint32_t key) {
    std::size_t slot = Home(key);
    while (slots[slot] != 0) slot = (slot + 1) & Mask();
    slots[slot] = key;
  }

  // False when there is no memory for the name.
  bool Add(std::string_view name) {
    const auto [hash, lower, upper] = Scan(name);
    if (lower && upper) {
      mixed.push_back(MixedName{hash, static_cast<std::uint32_t>(mixed_text.size())});
      mixed_text.append(name).push_back('\0');
      return true;
    }
    if (used == keys.size() && !keys.Resize(std::max<std::size_t>(1024, used * 2))) return false;
    keys[used++] = hash | (lower ? kLowerCase : 0);
    return true;
  }

  // The table is made once the number of names is known: at most four in five slots
  // taken keeps the probe runs short.
  bool Finish() {
    std::size_t size = 16;
    while (size * 4 < used * 5) size *= 2;
    if (!slots.Resize(size)) return false;
    for (std::size_t i = 0; i < used; ++i) Insert(keys[i]);
    keys.Free();
    std::sort(mixed.begin(), mixed.end(), [](const MixedName& a, const MixedName& b) { return a.hash < b.hash; });
    return true;
  }

  // The spellings on disk that `name` may have when it was read, into `spellings`:
  // the asked one first when it is among them, then the others in byte order.
  const std::vector<std::string>& Spellings(std::string_view name) const {
    spellings.clear();
    const std::uint32_t hash = Scan(name).hash;
    if (!slots.empty()) {
      for (std::size_t slot = Home(hash); slots[slot] != 0; slot = (slot + 1) & Mask()) {
        if ((slots[slot] & ~kLowerCase) != hash) continue;
        std::string spelt(name);
        for (char& c : spelt) c = (slots[slot] & kLowerCase) != 0 ? AsciiLower(c) : AsciiUpper(c);
        spellings.push_back(std::move(spelt));
      }
    }
    const auto first = std::lower_bound(mixed.begin(), mixed.end(), hash,
                                        [](const MixedName& m, std::uint32_t h) { return m.hash < h; });
    for (auto it = first; it != mixed.end() && it->hash == hash; ++it) {
      const std::string_view text(mixed_text.data() + it->offset);
      if (EqualsIgnoringCase(text, name)) spellings.emplace_back(text);
    }
    std::sort(spellings.begin(), spellings.end());
    spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
    const auto exact = std::find(spellings.begin(), spellings.end(), name);
    if (exact != spellings.end()) std::rotate(spellings.begin(), exact, exact + 1);
    return spellings;
  }

  // Whether a name spelt exactly so was read.
  bool Holds(std::string_view name) const {
    const auto [hash, lower, upper] = Scan(name);
    if (lower && upper) {
      const auto first = std::lower_bound(mixed.begin(), mixed.end(), hash,
                                          [](const MixedName& m, std::uint32_t h) { return m.hash < h; });
      for (auto it = first; it != mixed.end() && it->hash == hash; ++it) {
        if (std::string_view(mixed_text.data() + it->offset) == name) return true;
      }
      return false;
    }
    const std::uint32_t key = hash | (lower ? kLowerCase : 0);
    if (slots.empty()) return false;
    for (std::size_t slot = Home(key); slots[slot] != 0; slot = (slot + 1) & Mask()) {
      if (slots[slot] == key) return true;
    }
    return false;
  }

  // From a taken listing: the exact spelling, else the first of the others in byte order.
  std::optional<FoundFile> FindKnown(std::string_view name) const {
    const std::uint32_t hash = Scan(name).hash;
    const FoundFile* best = nullptr;
    for (auto it = std::lower_bound(known_by_hash.begin(), known_by_hash.end(), std::make_pair(hash, 0u));
         it != known_by_hash.end() && it->first == hash; ++it) {
      const FoundFile& file = known[it->second];
      if (file.name == name) return file;
      if (EqualsIgnoringCase(file.name, name) && (best == nullptr || file.name < best->name)) best = &file;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
  }
};

namespace {

constexpr std::size_t kListingBuffer = 64 * 1024;

// Calls `take` with the name of every ordinary file of the open directory, hidden ones
// left out (they go to `hidden`), in the order the directory gives them; stops when
// `take` returns false. 0, or the code of a read that failed.
template <typename Take, typename Hidden>
std::int16_t EachOrdinaryFile(int fd, Take take, Hidden hidden) {
  // getdents64 with a buffer of many entries (not cleared first: the kernel fills
  // it): a directory of many thousand files in few calls.
  const std::unique_ptr<char[]> buffer(new char[kListingBuffer]);
  for (;;) {
    const ssize_t n = getdents64(fd, buffer.get(), kListingBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, dos::kReadFault);
    if (n == 0) return dos::kOk;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name.empty()) continue;
      if (name.front() == '.') {
        hidden(name);
        continue;
      }
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat st;
        regular = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (regular && !take(name)) return dos::kReadFault;
    }
  }
}

template <typename Take>
std::int16_t EachOrdinaryFile(int fd, Take take) {
  return EachOrdinaryFile(fd, take, [](std::string_view) {});
}

}  // namespace

DirectoryTable::DirectoryTable() : impl_(std::make_unique<Impl>()) {}
DirectoryTable::~DirectoryTable() = default;
DirectoryTable::DirectoryTable(DirectoryTable&&) noexcept = default;
DirectoryTable& DirectoryTable::operator=(DirectoryTable&&) noexcept = default;

std::int16_t DirectoryTable::Read(FileServices& files, std::string_view dir,
                                  const std::function<void(std::string_view)>& visit) {
  impl_ = std::make_unique<Impl>();
  std::string host;
  if (const std::int16_t status = ResolveDirectory(files, dir, host)) return status;
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);
  impl_->dir_fd = fd;
  impl_->read_at_ns = files.Now();
  // A read that cannot finish (a failing disk, no memory for the table) leaves the
  // table empty.
  std::int16_t status = EachOrdinaryFile(
      fd,
      [&](std::string_view name) {
        if (visit) visit(name);
        return impl_->Add(name);
      },
      [&](std::string_view name) {
        if (LooksLikeTempName(name)) impl_->temp_names.emplace_back(name);
      });
  if (status == dos::kOk && !impl_->Finish()) status = dos::kReadFault;
  if (status != dos::kOk) impl_ = std::make_unique<Impl>();
  return status;
}

void DirectoryTable::Take(const std::vector<DirectoryItem>& items) {
  impl_ = std::make_unique<Impl>();
  for (const DirectoryItem& item : items) {
    if (item.kind != DirectoryItem::Kind::kRegular || item.name.empty() || item.name.front() == '.') continue;
    impl_->known_by_hash.emplace_back(Impl::Scan(item.name).hash, static_cast<std::uint32_t>(impl_->known.size()));
    impl_->known.push_back(FoundFile{item.name, item.size, item.time});
  }
  std::sort(impl_->known_by_hash.begin(), impl_->known_by_hash.end());
}

std::optional<FoundFile> DirectoryTable::Find(std::string_view name) const {
  name = WithoutTrailingBlanks(name);
  if (!impl_ || (impl_->dir_fd < 0 && impl_->known.empty()) || !IsSearchableName(name)) return std::nullopt;
  if (!impl_->known.empty()) return impl_->FindKnown(name);
  // A file that went away since the directory was read is passed over.
  for (const std::string& spelling : impl_->Spellings(name)) {
    struct stat st;
    if (fstatat(impl_->dir_fd, spelling.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) return MakeFound(spelling, st);
  }
  return std::nullopt;
}

std::size_t DirectoryTable::Size() const {
  if (!impl_) return 0;
  return impl_->known.empty() ? impl_->used + impl_->mixed.size() : impl_->known.size();
}

void DirectoryTable::RemoveLeftovers() {
  if (!impl_ || impl_->dir_fd < 0) return;
  for (const std::string& name : impl_->temp_names) RemoveIfLeftover(impl_->dir_fd, name.c_str(), impl_->read_at_ns);
  impl_->temp_names.clear();
}

std::vector<std::string> DirectoryTable::Names() const {
  std::vector<std::string> names;
  if (!impl_) return names;
  for (const FoundFile& file : impl_->known) names.push_back(file.name);
  // A table that was read keeps no names: they are read from the directory again,
  // those that it held when it was read.
  if (impl_->dir_fd >= 0 && lseek(impl_->dir_fd, 0, SEEK_SET) == 0) {
    EachOrdinaryFile(impl_->dir_fd, [&](std::string_view name) {
      if (impl_->Holds(name)) names.emplace_back(name);
      return true;
    });
  }
  return names;
}

}  // namespace quaylot
