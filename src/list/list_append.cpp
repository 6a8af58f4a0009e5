// SPDX-License-Identifier: MIT
#include "list/list_append.h"

#include <algorithm>
#include <cstring>

#include "platform/file_lock.h"

namespace quaylot {
namespace {

constexpr char kEndOfFileMark = 26;  // Ctrl-Z

// Only a regular file is read here: a device (a link to /dev/zero) would never end.
bool IsRegularFile(FileServices& files, const FilePath& path) {
  std::int16_t status = dos::kOk;
  return FindFile(files, path, status).has_value();
}

// The lines of the list file as the loader counts them, up to `limit`; -1 when it
// cannot be read, 0 when it is no regular file.
int CountListLines(FileServices& files, const FilePath& list_file, int limit) {
  if (!IsRegularFile(files, list_file)) return 0;
  TextReader reader;
  if (reader.Open(files, list_file) != dos::kOk) return -1;
  int lines = 0;
  std::string line;
  do {
    if (!reader.ReadLine(line) && reader.Status() != dos::kOk) return -1;
    if (++lines >= limit) return lines;
  } while (!reader.Eof());
  return lines;
}

}  // namespace

bool ListIsFull(FileServices& files, const FilePath& list_file) {
  return CountListLines(files, list_file, kMaxLines) >= kMaxLines;
}

bool EndsInsideALine(FileServices& files, const FilePath& list_file) {
  if (!IsRegularFile(files, list_file)) return false;
  ByteFile file;
  if (file.OpenRead(files, list_file) != dos::kOk) return false;
  // The text ends at the first end-of-file mark, where the append puts its lines.
  char last = '\n';
  std::vector<char> block(65536);
  for (;;) {
    std::int16_t status = dos::kOk;
    const std::int64_t got = file.Read(block.data(), block.size(), status);
    if (got <= 0) break;
    const auto size = static_cast<std::size_t>(got);
    const void* mark = std::memchr(block.data(), kEndOfFileMark, size);
    const std::size_t end = mark == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(mark) - block.data());
    if (end > 0) last = block[end - 1];
    if (mark != nullptr) break;
  }
  return last != '\n' && last != '\r';
}

ListAppend AppendListLines(FileServices& files, const FilePath& path, const std::vector<std::string>& lines) {
  ListAppend result;
  if (lines.empty()) return result;
  FileLock lock;
  result.status = lock.Acquire(files, path);
  // A list that does not exist yet is made by the append.
  if (result.status == dos::kFileNotFound) result.status = dos::kOk;
  if (result.status != dos::kOk) return result;
  const int now = CountListLines(files, path, kMaxLines + 1);
  if (now < 0) {
    result.status = dos::kAccessDenied;
    return result;
  }
  if (now + static_cast<int>(lines.size()) > kMaxLines) {
    result.no_room = true;
    return result;
  }
  std::string text = EndsInsideALine(files, path) ? "\r\n" : "";
  for (const std::string& line : lines) text += line + "\r\n";
  TextAppend append;
  result.status = append.Append(files, path, text);
  return result;
}

}  // namespace quaylot
