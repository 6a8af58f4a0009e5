// SPDX-License-Identifier: MIT
// Appending a line to a text file (a target list), and taking it back again.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// What of a text file an append may cut after its first end-of-file mark and hold to put
// back; a longer rest is no list's and is refused.
constexpr off_t kMaxCutRest = 1 << 20;

// Where the first end-of-file mark of the file's first `end` bytes is, -1 when there is
// none; false when the file cannot be read.
bool FindFirstMark(int fd, off_t end, off_t& at) {
  at = -1;
  char block[65536];
  for (off_t from = 0; from < end;) {
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(end - from, sizeof block));
    if (!ReadAt(fd, block, size, from)) return false;
    if (const void* mark = std::memchr(block, kCtrlZ, size)) {
      at = from + (static_cast<const char*>(mark) - block);
      return true;
    }
    from += static_cast<off_t>(size);
  }
  return true;
}

}  // namespace

std::int16_t AppendToTextFile(FileServices& files, const FilePath& path, std::string_view text) {
  TextAppend append;
  return append.Append(files, path, text);
}

std::int16_t TextAppend::Append(FileServices& files, const FilePath& path, std::string_view text) {
  appended_ = false;
  std::string host;
  bool exists = false;
  if (const std::int16_t status = ResolveForCreate(files, path, host, exists)) return status;
  // Through a link only to its owner's file, and never creating the file it names.
  if (const std::int16_t status = FollowOwnedLinks(host)) return status;
  int fd = -1;
  bool created = false;
  if (const std::int16_t status = OpenForWriting(host, false, O_APPEND | O_NOFOLLOW, fd, created)) return status;

  struct stat st;
  off_t end = 0;
  off_t cut = -1;
  std::string rest;  // the bytes from the cut on, put back when the append is undone
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    end = st.st_size;
    // The new text replaces the first end-of-file mark: a reader stops there, so text
    // after a mark further back than the end would never be seen.
    if (!FindFirstMark(fd, end, cut)) {
      close(fd);
      return dos::kReadFault;
    }
    if (cut >= 0 && end - cut > kMaxCutRest) {
      close(fd);
      return dos::kAccessDenied;
    }
    if (cut >= 0) {
      rest.resize(static_cast<std::size_t>(end - cut));
      if (!ReadAt(fd, rest.data(), rest.size(), cut)) {
        close(fd);
        return dos::kReadFault;
      }
    }
    if (cut >= 0 && ftruncate(fd, cut) != 0) {
      const std::int16_t status = FromErrno(errno, dos::kWriteFault);
      close(fd);
      return status;
    }
  }

  std::size_t written = 0;
  std::int16_t status = WriteAll(fd, text.data(), text.size(), written);
  if (status == dos::kOk) status = SyncCode(fd);
  if (status != dos::kOk && regular) {
    // Take the partial line back off and put the old end back, so that a failure
    // leaves the file as it was.
    if (cut >= 0) {
      if (ftruncate(fd, cut) == 0 && pwrite(fd, rest.data(), rest.size(), cut) < 0) {
        // Nothing more to try; the code below reports the failure.
      }
    } else if (ftruncate(fd, end) != 0) {
      // As above.
    }
  }
  const std::int16_t closed = CloseCode(fd);
  if (status == dos::kOk) status = closed;
  if (status != dos::kOk) {
    if (created && end == 0) unlink(host.c_str());
    return status;
  }
  if (regular) {
    host_ = host;
    file_ = FileIdentity{st.st_dev, st.st_ino, static_cast<std::int64_t>(cut >= 0 ? cut : end)};
    start_ = cut >= 0 ? cut : end;
    old_tail_ = std::move(rest);
    text_ = std::string(text);
    created_ = created;
    appended_ = true;
  }
  return dos::kOk;
}

std::int16_t TextAppend::Undo() {
  if (!appended_) return dos::kOk;
  const int fd = open(host_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return FromErrno(errno);
  struct stat st;
  std::string now(text_.size(), '\0');
  // Only our own text at the very end is taken back: a line someone added after it
  // means the file is no longer ours to cut.
  const bool ours = fstat(fd, &st) == 0 && st.st_dev == file_.device && st.st_ino == file_.inode &&
                    st.st_size == start_ + static_cast<std::int64_t>(text_.size()) &&
                    ReadAt(fd, now.data(), now.size(), static_cast<off_t>(start_)) && now == text_;
  if (!ours) {
    close(fd);
    return dos::kAccessDenied;
  }
  std::int16_t status = dos::kOk;
  if (created_ && start_ == 0) {
    status = unlink(host_.c_str()) == 0 ? dos::kOk : FromErrno(errno);
  } else if (ftruncate(fd, static_cast<off_t>(start_)) != 0) {
    status = FromErrno(errno, dos::kWriteFault);
  } else {
    std::size_t written = 0;
    if (!old_tail_.empty() && lseek(fd, static_cast<off_t>(start_), SEEK_SET) >= 0) {
      status = WriteAll(fd, old_tail_.data(), old_tail_.size(), written);
    }
    if (status == dos::kOk) status = SyncCode(fd);
  }
  close(fd);
  if (status == dos::kOk) appended_ = false;
  return status;
}

}  // namespace quaylot
