// SPDX-License-Identifier: MIT
// The libarchive functions the description reader calls, as pointers into the library
// loaded at run time. Their types come from libarchive's own header, so the compiler
// checks every call; only the archive folder includes this file.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <vector>

namespace quaylot {

// Each name is a libarchive function without its "archive_" prefix.
#define QUAYLOT_ARCHIVE_FUNCTIONS(X)                                                                         \
  X(read_new) X(read_free) X(set_error) X(format) X(read_support_format_zip_seekable)                         \
  X(read_support_format_lha) X(read_support_format_rar) X(read_support_format_rar5)                           \
  X(read_support_format_7zip) X(read_support_format_tar) X(read_support_format_cab)                           \
  X(read_support_filter_gzip) X(read_support_filter_bzip2) X(read_support_filter_xz)                          \
  X(read_support_filter_lzma) X(read_support_filter_zstd) X(read_support_filter_compress)                     \
  X(read_set_read_callback) X(read_set_seek_callback) X(read_set_skip_callback) X(read_set_callback_data)     \
  X(read_open1) X(read_next_header) X(read_data) X(entry_pathname) X(entry_filetype) X(entry_hardlink)        \
  X(entry_symlink) X(entry_is_encrypted) X(entry_size_is_set) X(entry_size)

using FilterSupport = int (*)(struct archive*);

struct ArchiveFunctions {
#define QUAYLOT_ARCHIVE_MEMBER(name) decltype(&::archive_##name) name = nullptr;
  QUAYLOT_ARCHIVE_FUNCTIONS(QUAYLOT_ARCHIVE_MEMBER)
#undef QUAYLOT_ARCHIVE_MEMBER
  // The decompression filters built into this copy of the library; one that would run
  // an outside program (libarchive says so with a warning) is left out.
  std::vector<FilterSupport> built_in_filters;
};

}  // namespace quaylot
