// SPDX-License-Identifier: MIT
// Whether a file is an archive whose description the archive reader would look for,
// judged from its bytes alone: for when the reader cannot be loaded, so that such a
// file waits for it instead of being listed for good without its description.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace quaylot {

// How much of a DOS or Windows program is searched for a self-extracting archive's
// signature, and how much of its end for a ZIP's end record (the record and the
// longest comment it may carry).
inline constexpr std::size_t kSelfExtractingSearch = 1 << 20;
inline constexpr std::size_t kZipEndSearch = 22 + 65535;

// `start` is the file's first bytes (up to kSelfExtractingSearch of them), `end` its
// last (up to kZipEndSearch). True for the signature of a format the reader opens
// (ZIP, RAR, 7z, LHA, cabinet, tar) or of a compression it undoes around a tar (gzip,
// bzip2, xz, lzma, zstd, compress) at the start, and for a program ("MZ") that carries
// a RAR, 7z, LHA or cabinet signature in its first MiB or a ZIP end record at its end.
bool HasArchiveSignature(std::string_view start, std::string_view end);

// The same for an open file, read from its start and its end; its position moves.
bool HasArchiveSignature(ByteFile& file);

}  // namespace quaylot
