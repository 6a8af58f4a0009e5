// SPDX-License-Identifier: MIT
#include "list/list_append.h"

#include "list/list_file.h"
#include "text/dos_lines.h"
#include "text/text.h"

namespace quaylot {
namespace {

// The lines of a list text as the loader counts them, up to `limit`.
int CountLines(TextReader& reader, int limit) {
  int lines = 0;
  std::string line;
  do {
    if (!reader.ReadLine(line) && reader.Status() != dos::kOk) return -1;
    if (++lines >= limit) return lines;
  } while (!reader.Eof());
  return lines;
}

}  // namespace

bool ListIsFull(FileServices& files, const FilePath& list_file) { return !ListHasRoomFor(files, list_file, 1); }

bool ListHasRoomFor(FileServices& files, const FilePath& list_file, std::size_t count) {
  // Only a regular file is read here: a device (a link to /dev/zero) would never end.
  std::int16_t status = dos::kOk;
  if (!FindFile(files, list_file, status)) return true;
  TextReader reader;
  if (reader.OpenList(files, list_file) != dos::kOk) return true;
  return static_cast<std::size_t>(CountLines(reader, kMaxLines)) + count <= static_cast<std::size_t>(kMaxLines);
}

std::int16_t ListLinesAppend::Lock(FileServices& files, const FilePath& path) {
  files_ = &files;
  path_ = path;
  appended_ = created_ = false;
  bytes_.clear();
  lines_ = 0;
  std::int16_t status = lock_.Acquire(files, path);
  missing_ = status == dos::kFileNotFound;
  if (missing_ || status != dos::kOk || lock_.IsDevice()) return missing_ ? dos::kOk : status;
  if ((status = lock_.ReadAll(bytes_)) != dos::kOk) return status;
  TextReader reader;
  reader.OpenBytes(bytes_);
  lines_ = CountLines(reader, kMaxLines + 1);
  return dos::kOk;
}

bool ListLinesAppend::Names(std::string_view name) const {
  const std::string wanted = UpperCase(name);
  TextReader reader;
  reader.OpenBytes(bytes_);
  std::string line;
  while (!reader.Eof()) {
    if (!reader.ReadLine(line)) break;
    if (!IsNonFileLine(line) && UpperCase(NameField(line)) == wanted) return true;
  }
  return false;
}

bool ListLinesAppend::NoRoomFor(std::size_t count) const {
  return static_cast<std::size_t>(lines_) + count > static_cast<std::size_t>(kMaxLines);
}

std::int16_t ListLinesAppend::Append(const std::vector<std::string>& lines) {
  if (files_ == nullptr) return dos::kWriteFault;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (text.empty()) return dos::kOk;
  if (missing_) {
    // Whole or not at all, and never through a link.
    const std::int16_t status = CreateNewFile(*files_, path_, text);
    std::int16_t found = dos::kOk;
    if (status == dos::kAccessDenied && FindFile(*files_, path_, found)) {
      // Made meanwhile by another program: added to as it is.
      if (const std::int16_t again = Lock(*files_, path_)) return again;
      if (missing_ || NoRoomFor(lines.size())) return dos::kAccessDenied;
      return Append(lines);
    }
    if (status != dos::kOk) return status;
    ByteFile made;
    if (made.OpenRead(*files_, path_) == dos::kOk) made_ = made.Identity();
    created_ = appended_ = true;
    text_ = text;
    return dos::kOk;
  }
  if (lock_.IsDevice()) return lock_.WriteDevice(text);
  const std::size_t mark = EndMarkStart(bytes_);
  if (mark > 0 && !IsLineEnd(bytes_[mark - 1])) text = "\r\n" + text;
  std::string after = bytes_.substr(0, mark);
  after += text;
  lock_.TakeLease();
  const InPlaceWrite write = lock_.Write(bytes_, after);
  if (write.status != dos::kOk) return write.status;
  start_ = mark;
  text_ = text;
  old_tail_ = bytes_.substr(mark);
  bytes_ = after + write.moved;
  appended_ = true;
  return dos::kOk;
}

std::int16_t ListLinesAppend::Undo() {
  if (!appended_) return dos::kOk;
  if (created_) {
    // Only while the name still holds the file made, with nothing but the lines.
    FileLock lock;
    std::string now;
    std::int16_t status = lock.Acquire(*files_, path_);
    if (status == dos::kOk) status = lock.ReadAll(now);
    if (status != dos::kOk) return status;
    const FileIdentity held = lock.Identity();
    if (held.device != made_.device || held.inode != made_.inode || now != text_) return dos::kAccessDenied;
    if ((status = lock.Remove()) == dos::kOk) appended_ = false;
    return status;
  }
  if (!lock_.Held() || !lock_.StillNamed(*files_, path_)) return dos::kAccessDenied;
  lock_.TakeLease();
  std::string now;
  if (const std::int16_t status = lock_.ReadAll(now)) return status;
  // Only our own text at the very end is taken back: a line someone added after it
  // means the file is no longer ours to cut.
  if (now.size() != start_ + text_.size() || now.compare(start_, std::string::npos, text_) != 0) {
    lock_.DropLease();
    return dos::kAccessDenied;
  }
  const InPlaceWrite write = lock_.Write(now, now.substr(0, start_) + old_tail_);
  if (write.status == dos::kOk) appended_ = false;
  return write.status;
}

ListAppend AppendListLines(FileServices& files, const FilePath& path, const std::vector<std::string>& lines) {
  ListAppend result;
  if (lines.empty()) return result;
  ListLinesAppend append;
  if ((result.status = append.Lock(files, path)) != dos::kOk) return result;
  if (append.NoRoomFor(lines.size())) {
    result.no_room = true;
    return result;
  }
  result.status = append.Append(lines);
  return result;
}

}  // namespace quaylot
