// SPDX-License-Identifier: MIT
#include "support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include "platform/shared_library.h"

namespace quaylot::testing {
namespace {

// libarchive's writer, loaded as the program loads its reader (nothing is linked with
// libarchive). Each name is a libarchive function without its "archive_" prefix.
#define QUAYLOT_WRITER_FUNCTIONS(X)                                                                      \
  X(write_new) X(write_free) X(write_set_format_by_name) X(write_add_filter_by_name)                      \
  X(write_set_passphrase) X(write_set_options) X(write_set_bytes_in_last_block) X(write_open2)            \
  X(write_header) X(write_data) X(write_close) X(error_string) X(entry_new) X(entry_free)                 \
  X(entry_set_pathname) X(entry_set_mtime) X(entry_set_filetype) X(entry_set_perm) X(entry_set_size)    \
  X(entry_set_symlink) X(entry_set_hardlink)

// The function list is expanded twice, once to declare a pointer for each name and once to fill
// it, so a further libarchive function needs only an entry in the list. The types come from the
// header through decltype, which is never evaluated and so needs no linking.
struct Writer {
  // Throws when the library or one of its functions cannot be found, so a Writer that exists has
  // every pointer set.
  Writer() : library("libarchive.so.13") {
    if (!library.Loaded()) throw std::runtime_error(library.Problem());
#define QUAYLOT_WRITER_RESOLVE(name)                                                    \
  name = library.Function<decltype(&::archive_##name)>("archive_" #name);              \
  if (name == nullptr) throw std::runtime_error("libarchive lacks archive_" #name);
    QUAYLOT_WRITER_FUNCTIONS(QUAYLOT_WRITER_RESOLVE)
#undef QUAYLOT_WRITER_RESOLVE
  }
  // The pointers below lead into this library, so it is kept for as long as they are.
  SharedLibrary library;
#define QUAYLOT_WRITER_MEMBER(name) decltype(&::archive_##name) name = nullptr;
  QUAYLOT_WRITER_FUNCTIONS(QUAYLOT_WRITER_MEMBER)
#undef QUAYLOT_WRITER_MEMBER
};

// Loads the library on the first call and keeps it until the process ends. When loading throws,
// the static stays unset and the next call tries again.
const Writer& TheWriter() {
  static const Writer writer;
  return writer;
}

// The write callback: libarchive hands it finished output, and data is the string given to
// write_open2. Returning the full length tells libarchive that everything was taken.
la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// libarchive's error codes are negative and fall as they get worse, so this throws for
// ARCHIVE_FAILED and ARCHIVE_FATAL and lets a warning pass. The error text may be null.
void Check(const Writer& w, struct archive* a, int status, const char* what) {
  if (status < ARCHIVE_WARN) {
    const char* error = w.error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (error != nullptr ? error : "?"));
  }
}

}  // namespace

// Sets up the writer, opens it on a string, writes a header and perhaps data for each item, and
// closes it. An empty filter, options or passphrase leaves that step out.
std::string MakeArchive(const std::vector<ArchiveItem>& items, std::string_view format, std::string_view filter,
                        std::string_view options, std::string_view passphrase) {
  const Writer& w = TheWriter();
  // Frees the writer on every way out, including a throw from Check.
  std::unique_ptr<struct archive, int (*)(struct archive*)> owner(w.write_new(), w.write_free);
  struct archive* a = owner.get();
  Check(w, a, w.write_set_format_by_name(a, std::string(format).c_str()), "format");
  if (!filter.empty()) Check(w, a, w.write_add_filter_by_name(a, std::string(filter).c_str()), "filter");
  if (!passphrase.empty()) Check(w, a, w.write_set_passphrase(a, std::string(passphrase).c_str()), "passphrase");
  // Options can name a module, as "zip:encryption=zipcrypt" does, so the format and filter must be
  // set before them.
  if (!options.empty()) Check(w, a, w.write_set_options(a, std::string(options).c_str()), "options");
  // Keeps libarchive from padding the last block of output to its full block size.
  w.write_set_bytes_in_last_block(a, 1);
  std::string bytes;
  Check(w, a, w.write_open2(a, &bytes, nullptr, Append, nullptr, nullptr), "open");
  for (const ArchiveItem& item : items) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(w.entry_new(), w.entry_free);
    w.entry_set_pathname(entry.get(), item.name.c_str());
    // A fixed time, so the entries' dates do not depend on when the test runs.
    w.entry_set_mtime(entry.get(), 700000000, 0);
    switch (item.kind) {
      case ArchiveItem::Kind::kFile:
        w.entry_set_filetype(entry.get(), AE_IFREG);
        w.entry_set_perm(entry.get(), 0644);
        // The size goes into the header, so it must be known before write_header.
        w.entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveItem::Kind::kSymlink:
        w.entry_set_filetype(entry.get(), AE_IFLNK);
        w.entry_set_perm(entry.get(), 0777);
        w.entry_set_symlink(entry.get(), item.target.c_str());
        break;
      case ArchiveItem::Kind::kHardlink:
        // A hard link is a regular file entry that names another entry and brings no data of its
        // own.
        w.entry_set_filetype(entry.get(), AE_IFREG);
        w.entry_set_perm(entry.get(), 0644);
        w.entry_set_hardlink(entry.get(), item.target.c_str());
        break;
      case ArchiveItem::Kind::kDirectory:
        w.entry_set_filetype(entry.get(), AE_IFDIR);
        w.entry_set_perm(entry.get(), 0755);
        break;
    }
    Check(w, a, w.write_header(a, entry.get()), "header");
    if (item.kind == ArchiveItem::Kind::kFile && !item.data.empty()) {
      // write_data returns a byte count or a negative code. Any negative one is passed on as
      // ARCHIVE_FATAL, since Check would let a mere warning through.
      if (w.write_data(a, item.data.data(), item.data.size()) < 0) Check(w, a, ARCHIVE_FATAL, "data");
    }
  }
  // Closing writes what the format puts at its end and flushes the last block, so bytes is
  // complete only after it.
  Check(w, a, w.write_close(a), "close");
  return bytes;
}

}  // namespace quaylot::testing
