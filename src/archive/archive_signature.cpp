// SPDX-License-Identifier: MIT
#include "archive/archive_signature.h"

#include <algorithm>
#include <array>
#include <string>

namespace quaylot {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kTarMagicAt = 257;

// An LHA header: its method, "-lh5-" or "-lz4-" and the like, from the third byte.
bool IsLhaMethod(std::string_view text, std::size_t at) {
  return at + 5 <= text.size() && text[at] == '-' && text[at + 1] == 'l' && (text[at + 2] == 'h' || text[at + 2] == 'z') &&
         text[at + 4] == '-';
}

bool StartsAsArchive(std::string_view start) {
  static constexpr std::array kAtStart = {
      "PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv,  // ZIP: an entry, an empty archive, a spanned one
      "Rar!\x1a\x07"sv,                               // RAR 4 and 5
      "7z\xbc\xaf\x27\x1c"sv,                         // 7z
      "MSCF\0\0\0\0"sv,                               // cabinet
      "\x1f\x8b"sv, "\x1f\x9d"sv,                     // gzip, compress
      "\xfd" "7zXZ\0"sv,                              // xz
      "\x28\xb5\x2f\xfd"sv,                           // zstd
      "\x5d\0\0"sv,                                   // lzma
  };
  for (std::string_view signature : kAtStart) {
    if (start.starts_with(signature)) return true;
  }
  if (start.size() >= 4 && start.starts_with("BZh") && start[3] >= '1' && start[3] <= '9') return true;
  if (IsLhaMethod(start, 2)) return true;
  return start.substr(std::min(start.size(), kTarMagicAt)).starts_with("ustar");
}

// A self-extracting archive: a program with the archive after its code.
bool CarriesArchive(std::string_view start, std::string_view end) {
  static constexpr std::array kInside = {"Rar!\x1a\x07"sv, "7z\xbc\xaf\x27\x1c"sv, "MSCF\0\0\0\0"sv};
  for (std::string_view signature : kInside) {
    if (start.find(signature) != std::string_view::npos) return true;
  }
  for (std::size_t at = start.find("-l"); at != std::string_view::npos; at = start.find("-l", at + 1)) {
    if (IsLhaMethod(start, at)) return true;
  }
  return end.find("PK\x05\x06"sv) != std::string_view::npos;
}

// Reads up to `size` bytes from `offset`; fewer at the end of the file or on a fault.
std::string ReadAt(ByteFile& file, std::int64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t have = 0;
  if (file.Seek(offset) != dos::kOk) return {};
  while (have < size) {
    const ByteCount n = file.Read(bytes.data() + have, size - have);
    if (n.failed || n.bytes == 0) break;
    have += n.bytes;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

bool HasArchiveSignature(std::string_view start, std::string_view end) {
  start = start.substr(0, kSelfExtractingSearch);
  if (end.size() > kZipEndSearch) end.remove_prefix(end.size() - kZipEndSearch);
  if (StartsAsArchive(start)) return true;
  return start.starts_with("MZ") && CarriesArchive(start, end);
}

bool HasArchiveSignature(ByteFile& file) {
  const std::string head = ReadAt(file, 0, kTarMagicAt + 8);
  if (StartsAsArchive(head)) return true;
  if (!head.starts_with("MZ")) return false;
  const std::int64_t size = file.Size();
  const std::string start = ReadAt(file, 0, kSelfExtractingSearch);
  const std::int64_t end_at = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kZipEndSearch));
  return CarriesArchive(start, ReadAt(file, end_at, kZipEndSearch));
}

}  // namespace quaylot
