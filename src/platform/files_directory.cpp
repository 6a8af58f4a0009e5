// Directory search: one file by name, or a whole directory read once into a table.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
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

std::uint64_t HashIgnoringCase(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) {
    hash ^= static_cast<unsigned char>(AsciiUpper(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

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
  if (const std::optional<std::string> exact = ExactHostPath(path.dir, path.name);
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

// The names sit in one block of text; a small open-addressing table, keyed by the name
// without letter case, points at the first of the names that spell it alike, which
// are chained in byte order.
struct DirectoryTable::Impl {
  struct Item {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint64_t hash;
    std::int32_t next;  // next name with the same spelling but for case, -1 at the end
  };

  int dir_fd = -1;
  std::string names;
  std::vector<Item> items;
  std::vector<FoundFile> known;  // from a listing: each item's file, with no disk access
  std::vector<std::int32_t> slots;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (dir_fd >= 0) close(dir_fd);
  }

  std::string_view Name(std::int32_t index) const {
    const Item& item = items[static_cast<std::size_t>(index)];
    return std::string_view(names).substr(item.offset, item.length);
  }

  void Add(std::string_view name) {
    items.push_back(Item{static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()),
                         HashIgnoringCase(name), -1});
    names.append(name);
  }

  void BuildIndex() {
    std::size_t capacity = 16;
    while (capacity < items.size() * 2) capacity *= 2;
    slots.assign(capacity, -1);
    const std::size_t mask = capacity - 1;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(items.size()); ++i) {
      const std::string_view name = Name(i);
      std::size_t slot = items[static_cast<std::size_t>(i)].hash & mask;
      for (;; slot = (slot + 1) & mask) {
        std::int32_t& head = slots[slot];
        if (head < 0) {
          head = i;
          break;
        }
        if (items[static_cast<std::size_t>(head)].hash != items[static_cast<std::size_t>(i)].hash ||
            !EqualsIgnoringCase(Name(head), name)) {
          continue;
        }
        // Same name but for case: keep the chain in byte order.
        std::int32_t* link = &head;
        while (*link >= 0 && Name(*link) < name) link = &items[static_cast<std::size_t>(*link)].next;
        items[static_cast<std::size_t>(i)].next = *link;
        *link = i;
        break;
      }
    }
  }

  std::int32_t Head(std::string_view name) const {
    if (slots.empty()) return -1;
    const std::uint64_t hash = HashIgnoringCase(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::int32_t head = slots[slot];
      if (head < 0) return -1;
      if (items[static_cast<std::size_t>(head)].hash == hash && EqualsIgnoringCase(Name(head), name)) {
        return head;
      }
    }
  }
};

DirectoryTable::DirectoryTable() : impl_(std::make_unique<Impl>()) {}
DirectoryTable::~DirectoryTable() = default;
DirectoryTable::DirectoryTable(DirectoryTable&&) noexcept = default;
DirectoryTable& DirectoryTable::operator=(DirectoryTable&&) noexcept = default;

std::int16_t DirectoryTable::Read(FileServices& files, std::string_view dir) {
  impl_ = std::make_unique<Impl>();
  std::string host;
  if (const std::int16_t status = ResolveDirectory(files, dir, host)) return status;
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);
  impl_->dir_fd = fd;

  // getdents64 with a large buffer: a directory of many thousand files in a few calls.
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::int16_t status = FromErrno(errno, dos::kReadFault);
      impl_ = std::make_unique<Impl>();
      return status;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name.empty() || name.front() == '.') continue;
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat st;
        regular = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) impl_->Add(name);
    }
  }
  impl_->BuildIndex();
  return dos::kOk;
}

void DirectoryTable::Take(const std::vector<DirectoryItem>& items) {
  impl_ = std::make_unique<Impl>();
  for (const DirectoryItem& item : items) {
    if (item.kind != DirectoryItem::Kind::kRegular || item.name.empty() || item.name.front() == '.') continue;
    impl_->Add(item.name);
    impl_->known.push_back(FoundFile{item.name, item.size, item.time});
  }
  impl_->BuildIndex();
}

std::optional<FoundFile> DirectoryTable::Find(std::string_view name) const {
  name = WithoutTrailingBlanks(name);
  if (!impl_ || (impl_->dir_fd < 0 && impl_->known.empty()) || !IsSearchableName(name)) return std::nullopt;
  const std::int32_t head = impl_->Head(name);
  if (head < 0) return std::nullopt;
  if (!impl_->known.empty()) {
    // The exact spelling first, then the first of the others in byte order.
    for (std::int32_t i = head; i >= 0; i = impl_->items[static_cast<std::size_t>(i)].next) {
      if (impl_->Name(i) == name) return impl_->known[static_cast<std::size_t>(i)];
    }
    return impl_->known[static_cast<std::size_t>(head)];
  }
  // The exact spelling first, then the others in byte order; a file that went away
  // since the directory was read is passed over.
  std::int32_t exact = -1;
  for (std::int32_t i = head; i >= 0; i = impl_->items[static_cast<std::size_t>(i)].next) {
    if (impl_->Name(i) == name) exact = i;
  }
  struct stat st;
  auto try_item = [&](std::int32_t i) {
    const std::string on_disk(impl_->Name(i));
    return fstatat(impl_->dir_fd, on_disk.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
  };
  if (exact >= 0 && try_item(exact)) return MakeFound(impl_->Name(exact), st);
  for (std::int32_t i = head; i >= 0; i = impl_->items[static_cast<std::size_t>(i)].next) {
    if (i != exact && try_item(i)) return MakeFound(impl_->Name(i), st);
  }
  return std::nullopt;
}

std::size_t DirectoryTable::Size() const { return impl_ ? impl_->items.size() : 0; }

std::vector<std::string> DirectoryTable::Names() const {
  std::vector<std::string> names;
  if (!impl_) return names;
  names.reserve(impl_->items.size());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(impl_->items.size()); ++i) names.emplace_back(impl_->Name(i));
  return names;
}

}  // namespace quaylot
