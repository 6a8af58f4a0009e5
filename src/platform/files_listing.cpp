// SPDX-License-Identifier: MIT
// A whole directory listed with every entry's kind, size, date and identity, for the
// board check's walk.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

// Reads a directory through one open descriptor and turns its entries into items, in the order the
// kernel returns them. ListDirectory resolves and opens the path, then takes names in blocks from
// getdents64. Describe copies the stat fields, for the entries and, on request, for the directory
// itself.
void Describe(const struct stat& st, DirectoryItem& item) {
  item.kind = S_ISREG(st.st_mode)   ? DirectoryItem::Kind::kRegular
              : S_ISDIR(st.st_mode) ? DirectoryItem::Kind::kDirectory
                                    : DirectoryItem::Kind::kOther;
  item.size = static_cast<std::int64_t>(st.st_size);
  item.time = FileTimeFromStat(st);
  item.device = static_cast<std::uint64_t>(st.st_dev);
  item.inode = static_cast<std::uint64_t>(st.st_ino);
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  item.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

}  // namespace

std::int16_t ListDirectory(FileServices& files, std::string_view dir, std::vector<DirectoryItem>& items,
                           DirectoryItem* self) {
  items.clear();
  std::string host;
  if (const std::int16_t status = ResolveDirectory(files, dir, host)) return status;
  const int fd = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);
  if (self != nullptr) {
    struct stat st;
    // If this fails, the listing goes on and `self` keeps what the caller put there.
    if (fstat(fd, &st) == 0) Describe(st, *self);
  }

  std::vector<char> buffer(256 * 1024);
  std::int16_t status = dos::kOk;
  for (;;) {
    const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = FromErrno(errno, dos::kReadFault);
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      // Records vary in length; stepping before the `continue` below keeps "." from being read
      // forever.
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      DirectoryItem item;
      item.name = std::string(name);
      struct stat st;
      // Flag 0 follows links, so a link shows its target's kind and identity. A dangling one is
      // still listed, by name alone.
      if (fstatat(fd, entry->d_name, &st, 0) == 0) Describe(st, item);
      items.push_back(std::move(item));
    }
  }
  close(fd);
  // A read error midway drops the entries gathered so far, so a partial list never passes for a
  // whole one.
  if (status != dos::kOk) items.clear();
  return status;
}

}  // namespace quaylot
