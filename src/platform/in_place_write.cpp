// SPDX-License-Identifier: MIT
// Writing a locked list file in place. Writers that lock (lockf, flock, another Quaylot)
// wait for the locks; a writer that does not (an upload script's `>>`) may append at any
// moment while no lease is held, and its bytes must survive: so nothing past the old end
// is ever written but by appending, and bytes found appended are moved, never written
// over unread. Every state a cut leaves is one that the pending copy can put whole
// (WholeAgain, pending_write.cpp, lists them).
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

std::int16_t WriteCode(int error) { return IsSpaceError(error) ? SpaceCode(error) : FromErrno(error, dos::kWriteFault); }

// Why a write took fewer bytes than it was given, the file now `end` bytes long: a file
// size limit it ran into, else a full disk.
std::int16_t ShortWriteCode(off_t end) {
  struct rlimit limit {};
  const bool at_limit = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        static_cast<rlim_t>(end) >= limit.rlim_cur;
  return at_limit ? dos::kFileTooLarge : dos::kDiskFull;
}

std::int16_t ReadAt(int fd, char* data, std::size_t size, std::int64_t offset) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = pread(fd, data + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return dos::kReadFault;
    } else if (errno != EINTR) {
      return dos::kReadFault;
    }
  }
  return dos::kOk;
}

std::int16_t WriteAt(int fd, std::string_view bytes, std::int64_t offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return dos::kDiskFull;
    } else if (errno != EINTR) {
      return WriteCode(errno);
    }
  }
  return dos::kOk;
}

// One append of all of `bytes`; the count written, or -1 with errno.
ssize_t AppendOnce(int fd, std::string_view bytes) {
  struct iovec part {const_cast<char*>(bytes.data()), bytes.size()};
  for (;;) {
    // Offset -1: the file position follows, so that it tells where the bytes went.
    const ssize_t n = pwritev2(fd, &part, 1, -1, RWF_APPEND);
    if (n >= 0 || errno != EINTR) {
      if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return n;
      break;
    }
  }
  // A kernel without RWF_APPEND (before 4.16): the descriptor appends for one write.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0) return -1;
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  fcntl(fd, F_SETFL, flags);
  errno = error;
  return n;
}

}  // namespace

InPlaceWrite FileLock::Write(std::string_view before, std::string_view after) {
  InPlaceWrite result;
  struct stat st;
  if (fd_ < 0 || device_ || fstat(fd_, &st) != 0) {
    result.status = dos::kWriteFault;
    return result;
  }
  if (before == after) {
    DropLease();
    result.verified = StartsWith(after);
    return result;
  }
  // Room first, so that a full disk fails here, before any byte is written.
  if (after.size() > before.size() &&
      fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(before.size()),
                static_cast<off_t>(after.size() - before.size())) != 0 &&
      IsSpaceError(errno)) {
    result.status = SpaceCode(errno);
    DropLease();
    return result;
  }
  PendingWrite pending{host_, st.st_dev, st.st_ino, BirthTime(fd_), ThisWriter(), std::string(before),
                       std::string(after), {}};
  result.status = SavePendingWrite(pending);
  if (result.status != dos::kOk) {
    DropLease();
    return result;
  }
  bool touched = false;  // an old byte was written over
  result.status = WriteInPlace(before, after, pending, result.moved, touched);
  if (result.status == dos::kOk) {
    result.status = SyncCode(fd_);
    touched = true;
  }
  if (result.status == dos::kOk) {
    DropLease();
    // The copy goes once the file is seen to hold the write, or another program's write
    // into it (then the caller merges again, with a copy of its own).
    const std::string written = std::string(after) + result.moved;
    std::string now;
    result.verified = ReadBack(now) && now.starts_with(written);
    DropPendingWrite(pending.device, pending.inode);
    if (const std::optional<std::string> whole = StaleAppendRepair(written, now)) {
      PutStaleAppendRight(now, *whole, written.size(), result);
    }
  } else if (!touched) {
    DropPendingWrite(pending.device, pending.inode);  // the file is as it was
  } else {
    // The old text back, with what others added; should that fail too, the copy stays
    // and the next reader puts the write whole.
    std::string now;
    std::optional<std::string> old_again;
    if (ReadAll(now) == dos::kOk) old_again = WholeAgain(pending, now, WriteEnd::kOld);
    if (old_again) {
      PendingWrite back{host_, st.st_dev, st.st_ino, pending.born_ns, pending.writer, now, *old_again, {}};
      std::string moved;
      bool again_touched = false;
      if (SavePendingWrite(back) == dos::kOk && WriteInPlace(now, *old_again, back, moved, again_touched) == dos::kOk &&
          SyncCode(fd_) == dos::kOk) {
        DropPendingWrite(back.device, back.inode);
      }
    } else {
      DropPendingWrite(pending.device, pending.inode);
    }
  }
  DropLease();
  return result;
}

// The steps, in this order (WholeAgain knows each state between them):
// - a new text longer than the old: bytes another program appended since the read are
//   noted, then the tail is appended; noted bytes (and any that came in between) are put
//   behind the tail by a write of the same length, so that the file keeps its size and
//   any later append stays where it lands;
// - the front, where it differs from the old text, written over it;
// - a new text shorter than the old: the rest cut out, after moving behind the new text
//   what others appended.
std::int16_t FileLock::WriteInPlace(std::string_view before, std::string_view after, PendingWrite& pending,
                                    std::string& moved, bool& touched) {
  const std::size_t s0 = before.size(), l = after.size(), front = std::min(s0, l);
  std::size_t same = 0;
  while (same < front && before[same] == after[same]) ++same;
  if (l > s0) {
    const std::string_view tail = after.substr(s0);
    // Bytes another program appended since the read are noted before the tail goes on,
    // so that a cut tail behind them is found again.
    std::string theirs;
    std::int64_t at = -1;
    for (bool tail_on = false;;) {
      struct stat st;
      if (fstat(fd_, &st) != 0) return FromErrno(errno, dos::kWriteFault);
      const std::int64_t known = static_cast<std::int64_t>(s0 + theirs.size());
      const std::int64_t end = tail_on ? at : st.st_size;
      if (end > known) {
        std::string batch(static_cast<std::size_t>(end - known), '\0');
        std::int16_t status = ReadAt(fd_, batch.data(), batch.size(), known);
        if (status == dos::kOk) status = NoteMovedBytes(pending, batch);
        if (status != dos::kOk) {
          std::string ignored;
          if (tail_on) CutOut(at, at + static_cast<std::int64_t>(tail.size()), nullptr, ignored);
          return status;
        }
        theirs += batch;
        if (!tail_on) continue;
      }
      if (tail_on) break;
      // Only a program that appends in the microseconds from the size just read to this
      // append gets its bytes before the tail unnoted (noted right after).
      if (const std::int16_t status = AppendTail(tail, at)) return status;
      tail_on = true;
    }
    if (!theirs.empty()) {
      // The same length written over the same place: the file keeps its size, and what
      // is appended after it stays where it lands.
      touched = true;
      if (const std::int16_t status = WriteAt(fd_, std::string(tail) + theirs, static_cast<std::int64_t>(s0))) {
        return status;
      }
      moved = std::move(theirs);
    }
  }
  if (same < front) {
    // Only the bytes that change: a byte written again with its own value can still land
    // over another node's append that its kernel placed there (at a stale end).
    std::size_t last = front;
    while (last > same && before[last - 1] == after[last - 1]) --last;
    touched = true;
    if (const std::int16_t status = WriteAt(fd_, after.substr(same, last - same), static_cast<std::int64_t>(same))) {
      return status;
    }
  }
  if (l < s0) {
    touched = true;
    return CutOut(static_cast<std::int64_t>(l), static_cast<std::int64_t>(s0), &pending, moved);
  }
  return dos::kOk;
}

// Appends `tail` in one piece; `at` is where it went. A write cut short (a file size
// limit) is taken out again, so that the file is as it was.
std::int16_t FileLock::AppendTail(std::string_view tail, std::int64_t& at) {
  const ssize_t n = AppendOnce(fd_, tail);
  if (n < 0) return WriteCode(errno);
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  at = end - n;
  if (static_cast<std::size_t>(n) == tail.size()) return dos::kOk;
  std::string ignored;
  if (n > 0) CutOut(at, end, nullptr, ignored);
  return ShortWriteCode(end);
}

// Takes bytes [from, to) out of the file: what lies behind `to` is moved to `from` (read
// before anything is written over it, each batch noted in `pending` first) and the file
// cut to its new end.
std::int16_t FileLock::CutOut(std::int64_t from, std::int64_t to, PendingWrite* pending, std::string& moved) {
  std::int64_t behind = 0;
  for (;;) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return FromErrno(errno, dos::kWriteFault);
    if (st.st_size > to + behind) {
      std::string batch(static_cast<std::size_t>(st.st_size - to - behind), '\0');
      if (const std::int16_t status = ReadAt(fd_, batch.data(), batch.size(), to + behind)) return status;
      if (pending != nullptr) {
        if (const std::int16_t status = NoteMovedBytes(*pending, batch)) return status;
      }
      if (const std::int16_t status = WriteAt(fd_, batch, from + behind)) return status;
      behind += static_cast<std::int64_t>(batch.size());
      moved += batch;
      continue;
    }
    // What another program appends between the size just read and the cut is cut away
    // with it: the only window this write has, a few microseconds, and none while the
    // lease is held (no other process has the file open).
    if (ftruncate(fd_, static_cast<off_t>(from + behind)) != 0) return WriteCode(errno);
    return dos::kOk;
  }
}

// Read back through a fresh open (after the lease is given up: that open would wait for
// it), so that a network file system's cache does not answer for the file. With classic
// fcntl locks (kernels before 3.15) closing it would give the lock up: it is the last
// thing done under the lock.
bool FileLock::ReadBack(std::string& bytes) const {
  bytes.clear();
  const int fd = OpenPastLeases(host_, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat held, opened;
  bool same = fstat(fd_, &held) == 0 && fstat(fd, &opened) == 0 && held.st_dev == opened.st_dev &&
              held.st_ino == opened.st_ino && static_cast<std::size_t>(opened.st_size) <= kMaxListBytes;
  for (char block[65536]; same;) {
    const ssize_t n = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()));
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && bytes.size() + static_cast<std::size_t>(n) <= kMaxListBytes;
    if (same) bytes.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  return same;
}

bool FileLock::StartsWith(std::string_view bytes) const {
  std::string now;
  return ReadBack(now) && now.starts_with(bytes);
}

// The file as read back is `now`; `whole` is what it must hold: the bytes written (the
// first `written` of `whole`), then another node's append, whole, behind them. Written in
// place like any write, with a pending copy of its own; the append counts among the bytes
// moved behind ours.
void FileLock::PutStaleAppendRight(std::string_view now, const std::string& whole, std::size_t written,
                                   InPlaceWrite& result) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return;
  PendingWrite repair{host_, st.st_dev, st.st_ino, BirthTime(fd_), ThisWriter(), std::string(now), whole, {}};
  if (SavePendingWrite(repair) != dos::kOk) return;
  std::string moved;
  bool touched = false;
  if (WriteInPlace(now, whole, repair, moved, touched) != dos::kOk || SyncCode(fd_) != dos::kOk) {
    // The copy stays: the next reader puts the repair whole.
    result.verified = false;
    return;
  }
  result.moved += whole.substr(written);
  result.moved += moved;
  result.verified = StartsWith(whole + moved);
  DropPendingWrite(repair.device, repair.inode);
}

std::optional<std::string> StaleAppendRepair(std::string_view written, std::string_view now) {
  // Lines never hold NUL bytes, and appends end in a line end.
  const auto appended = [](std::string_view bytes) {
    return !bytes.empty() && bytes.back() == '\n' && bytes.find('\0') == std::string_view::npos;
  };
  if (now.starts_with(written)) {
    // Placed at an end the file had before our write shrank it: a hole of NUL bytes
    // stands between our text and the append.
    const std::string_view rest = now.substr(written.size());
    const std::size_t hole = rest.find_first_not_of('\0');
    if (hole == 0 || hole == std::string_view::npos || !appended(rest.substr(hole))) return std::nullopt;
    return std::string(written) + std::string(rest.substr(hole));
  }
  // Placed inside the bytes we had just written, over them, and running to the file's
  // end: our text from the first byte that differs is put back, the append behind it.
  // (An append that begins with the very bytes it covered would lose those.)
  std::size_t at = 0;
  while (at < now.size() && at < written.size() && now[at] == written[at]) ++at;
  if (at == now.size()) return std::nullopt;  // cut short, not written over
  const std::string_view theirs = now.substr(at);
  // A program that changed our text in place, not at an end, leaves our last line in
  // what follows the change: that is no append.
  const std::size_t last_line = written.size() > 1 ? written.rfind('\n', written.size() - 2) : std::string_view::npos;
  const std::string_view our_last = written.substr(last_line == std::string_view::npos ? 0 : last_line + 1);
  if (!appended(theirs) || (last_line != std::string_view::npos && last_line >= at && theirs.find(our_last) != std::string_view::npos)) {
    return std::nullopt;
  }
  return std::string(written) + std::string(theirs);
}

}  // namespace quaylot
