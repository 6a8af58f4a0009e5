#include "support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace quaylot::testing {
namespace {

la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

void Check(struct archive* a, int status, const char* what) {
  if (status < ARCHIVE_WARN) {
    throw std::runtime_error(std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
  }
}

}  // namespace

std::string MakeArchive(const std::vector<ArchiveItem>& items, std::string_view format, std::string_view filter,
                        std::string_view options, std::string_view passphrase) {
  std::unique_ptr<struct archive, int (*)(struct archive*)> owner(archive_write_new(), archive_write_free);
  struct archive* a = owner.get();
  Check(a, archive_write_set_format_by_name(a, std::string(format).c_str()), "format");
  if (!filter.empty()) Check(a, archive_write_add_filter_by_name(a, std::string(filter).c_str()), "filter");
  if (!passphrase.empty()) Check(a, archive_write_set_passphrase(a, std::string(passphrase).c_str()), "passphrase");
  if (!options.empty()) Check(a, archive_write_set_options(a, std::string(options).c_str()), "options");
  archive_write_set_bytes_in_last_block(a, 1);
  std::string bytes;
  Check(a, archive_write_open2(a, &bytes, nullptr, Append, nullptr, nullptr), "open");
  for (const ArchiveItem& item : items) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_mtime(entry.get(), 700000000, 0);
    switch (item.kind) {
      case ArchiveItem::Kind::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveItem::Kind::kSymlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), item.target.c_str());
        break;
      case ArchiveItem::Kind::kHardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_hardlink(entry.get(), item.target.c_str());
        break;
      case ArchiveItem::Kind::kDirectory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
    }
    Check(a, archive_write_header(a, entry.get()), "header");
    if (item.kind == ArchiveItem::Kind::kFile && !item.data.empty()) {
      if (archive_write_data(a, item.data.data(), item.data.size()) < 0) Check(a, ARCHIVE_FATAL, "data");
    }
  }
  Check(a, archive_write_close(a), "close");
  return bytes;
}

}  // namespace quaylot::testing
