// SPDX-License-Identifier: MIT
// Reading DOS text files line by line.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "text/dos_lines.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMinimumBuffer = 4096;

}  // namespace

TextReader::TextReader() = default;

TextReader::~TextReader() { Close(); }

std::int16_t TextReader::Open(FileServices& files, const FilePath& path) {
  Close();
  status_ = dos::kOk;
  pos_ = end_ = 0;
  ended_ = false;
  list_ = false;
  lines_ = stray_line_ = 0;
  struct stat st;
  if (const std::int16_t status = OpenExistingFile(files, path, O_RDONLY, fd_, &st)) {
    fd_ = -1;
    status_ = status;
    return status;
  }
  // A device (a list file linked to /dev/zero, say) is no text file and may never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    Close();
    status_ = dos::kAccessDenied;
    return status_;
  }
  // A small file needs no large buffer: one read takes it whole and the next finds the
  // end, and a reader per file costs no more than the file's own size.
  std::size_t size = kBufferSize;
  if (S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(kBufferSize)) {
    size = std::max<std::size_t>(kMinimumBuffer, static_cast<std::size_t>(st.st_size) + 1);
  }
  if (buffer_.size() < size) buffer_.resize(size);
  return dos::kOk;
}

std::int16_t TextReader::OpenList(FileServices& files, const FilePath& path) {
  RepairInterruptedWrite(files, path);
  const std::int16_t status = Open(files, path);
  list_ = true;
  return status;
}

void TextReader::OpenBytes(std::string_view bytes) {
  Close();
  status_ = dos::kOk;
  lines_ = stray_line_ = 0;
  buffer_.assign(bytes.begin(), bytes.end());
  in_memory_ = true;
  list_ = true;
  pos_ = 0;
  end_ = bytes.size();
  stops_ = LineStops(buffer_.data(), buffer_.data() + end_);
  ended_ = false;
}

bool TextReader::Fill() {
  pos_ = end_ = 0;
  if (in_memory_) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      stops_ = LineStops(buffer_.data(), buffer_.data() + end_);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status_ = errno == EISDIR ? dos::kAccessDenied : dos::kReadFault;
    ended_ = true;
    return false;
  }
}

bool TextReader::EndsAtMark() {
  if (!list_) return true;
  for (;;) {
    while (pos_ < end_ && buffer_[pos_] == kCtrlZ) ++pos_;
    if (pos_ < end_) {
      // Something follows: a stray mark, dropped from the line it stands in.
      if (stray_line_ == 0) stray_line_ = lines_ + 1;
      return false;
    }
    if (!Fill()) return true;
  }
}

bool TextReader::ReadLine(std::string& line, std::size_t max_line) {
  line.clear();
  if ((fd_ < 0 && !in_memory_) || ended_) return false;
  if (pos_ == end_ && !Fill()) return false;
  if (buffer_[pos_] == kCtrlZ && EndsAtMark()) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const char* data = buffer_.data();
    const char* stop = stops_.Next(data + pos_);
    const std::size_t room = max_line > line.size() ? max_line - line.size() : 0;
    line.append(data + pos_, std::min(room, static_cast<std::size_t>(stop - (data + pos_))));
    pos_ = static_cast<std::size_t>(stop - data);
    if (pos_ == end_) {
      if (!Fill()) {
        ++lines_;
        return status_ == dos::kOk;  // a last line without a line end
      }
      continue;
    }
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      if (EndsAtMark()) {
        ended_ = true;
        ++lines_;
        return true;
      }
      continue;
    }
    ++pos_;
    ++lines_;
    // CR LF is one line end, even when the buffer ends between the two or a stray mark
    // stands between them.
    if (c == '\r' && (pos_ < end_ || Fill())) {
      if (buffer_[pos_] == kCtrlZ && list_ && EndsAtMark()) {
        ended_ = true;
        return true;
      }
      if (buffer_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

bool TextReader::Eof() {
  if ((fd_ < 0 && !in_memory_) || ended_) return true;
  if (pos_ == end_ && !Fill()) return true;
  if (buffer_[pos_] == kCtrlZ && EndsAtMark()) {
    ended_ = true;
    return true;
  }
  return ended_;
}

void TextReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  in_memory_ = false;
  pos_ = end_ = 0;
  ended_ = true;
}

}  // namespace quaylot
