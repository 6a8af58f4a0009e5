// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files_aside.h"
#include "platform/files_resolve.h"
#include "text/text.h"

namespace quaylot {

namespace files_detail {

// EDQUOT counts as want of room along with a full disk and a size limit. WriteAll, SyncCode,
// CloseCode and CopyTo all ask here first, so a new cause of this kind added here reaches all
// four.
bool IsSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Call it only with an error that IsSpaceError accepted: whatever is not EFBIG comes out as a full
// disk.
std::int16_t SpaceCode(int error) { return error == EFBIG ? dos::kFileTooLarge : dos::kDiskFull; }

// Loops because write(2) may take only part of the data. `written` is right on failure too, and
// CopyTo relies on that to put its source back. With 100 bytes to write, 60 taken and then ENOSPC,
// it returns kDiskFull with `written` at 60.
std::int16_t WriteAll(int fd, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // A write that takes nothing and reports no error would otherwise keep the loop turning for
      // good.
      return dos::kDiskFull;
    } else if (errno != EINTR) {
      return IsSpaceError(errno) ? SpaceCode(errno) : FromErrno(errno, dos::kWriteFault);
    }
  }
  return dos::kOk;
}

std::int16_t SyncCode(int fd) {
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // `result` is tested first because errno means something only after a failed call.
  if (result == 0 || errno == EINVAL || errno == EROFS) return dos::kOk;  // devices
  return IsSpaceError(errno) ? SpaceCode(errno) : dos::kWriteFault;
}

std::int16_t CloseCode(int fd) {
  // Linux has already released the descriptor when close(2) reports EINTR. A second close could
  // hit a file that another thread has just opened under the same number.
  if (close(fd) == 0 || errno == EINTR) return dos::kOk;
  return IsSpaceError(errno) ? SpaceCode(errno) : dos::kWriteFault;
}

}  // namespace files_detail

using namespace files_detail;

namespace {

std::string BaseName(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace

// --- names -------------------------------------------------------------------------

FilePath FilePath::Entry(std::string_view dir, std::string_view name) {
  // Trailing blanks of a list line's name field are not part of the name.
  return FilePath{std::string(dir), TrimTrailingBlanks(name), true};
}

FilePath FilePath::InDirectory(std::string_view dir, std::string_view name) {
  // Without the check, "" and "\FILES.BBS" would make a list file in the root.
  if (dir.empty()) return FilePath{"", std::string(name), false, true};
  // Joining and splitting again gives the same result as a typed path. "C:\BBS" and "FILES.BBS"
  // come back as those two parts, but a bare "C:" becomes "C:\", the root of the drive, and a
  // separator inside `name` moves the split into it.
  FilePath path = Path(std::string(dir) + "\\" + std::string(name));
  path.dir_required = true;
  return path;
}

// Splits at the last separator: "C:\BBS\LIST" gives "C:\BBS" and "LIST". "C:\LIST" keeps its
// separator and gives "C:\", since "C:" alone would lose the root. "C:LIST" has no separator and
// gives "C:" and "LIST".
FilePath FilePath::Path(std::string_view path) {
  std::size_t split = std::string_view::npos;
  // `i` stands one past the byte looked at, so the unsigned counter can stop at 0 without wrapping
  // round.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      split = i - 1;
      break;
    }
  }
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (split == std::string_view::npos) {
    if (drive) return FilePath{std::string(path.substr(0, 2)), std::string(path.substr(2)), false};
    return FilePath{"", std::string(path), false};
  }
  // The separator that stands for the root stays with the directory.
  const bool root = split == 0 || (drive && split == 2);
  return FilePath{std::string(path.substr(0, root ? split + 1 : split)),
                  std::string(path.substr(split + 1)), false};
}

std::string FilePath::Text() const {
  if (dir.empty()) return name;
  // No backslash is added after a bare drive: "C:" and "LIST" must read "C:LIST", as Path() split
  // it, and not name a file in the root.
  if (IsSeparator(dir.back()) || (dir.size() == 2 && dir[1] == ':')) return dir + name;
  return dir + "\\" + name;
}

bool IsPlainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 5 is given so that the NUL counts as one of the refused bytes; taken as a C string,
  // the set would end before it. A name with a NUL inside would be cut there once passed to the
  // system as a C string.
  return name.find_first_of(std::string_view("\\/*?\0", 5)) == std::string_view::npos;
}

// --- byte files ---------------------------------------------------------------------

ByteFile::ByteFile() = default;
// The result of Close() is lost here, so a writer that must know of a late write fault calls
// Close() itself.
ByteFile::~ByteFile() { Close(); }

std::int16_t ByteFile::OpenExisting(FileServices& files, const FilePath& path) {
  // Each way of opening closes first, so that an object used again neither leaks its old
  // descriptor nor keeps an unpublished file aside.
  Close();
  if (!path.entry_checked) return OpenExistingFile(files, path, O_RDWR, fd_);
  // A listed file that is a link: the rule is checked before the open, so that even a
  // read-only file of another owner is refused as a link, and after it, on the file
  // opened, so that a link swapped in between is caught.
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  // The links are followed on a copy, because the check after the open needs `host` as it was
  // resolved.
  std::string target = host;
  if (const std::int16_t status = FollowOwnedLinks(target)) return status;
  if (const std::int16_t status = OpenExistingFile(files, path, O_RDWR, fd_)) return status;
  if (const std::int16_t status = CheckOpenedThroughLinks(host, fd_)) {
    Close();
    return status;
  }
  return dos::kOk;
}

std::int16_t ByteFile::OpenRead(FileServices& files, const FilePath& path) {
  Close();
  return OpenExistingFile(files, path, O_RDONLY, fd_);
}

std::int16_t ByteFile::Create(FileServices& files, const FilePath& path) {
  Close();
  std::string host;
  bool exists = false;
  if (const std::int16_t status = ResolveForCreate(files, path, host, exists)) return status;
  bool created = false;
  return OpenForWriting(host, true, 0, fd_, created);
}

namespace {

ByteCount Failed(std::int16_t status, std::size_t bytes = 0) { return ByteCount{bytes, status, true}; }

}  // namespace

// Fills the buffer across short reads, so a count below `size` means the end of the file or an
// error after some bytes.
ByteCount ByteFile::Read(void* data, std::size_t size) {
  if (fd_ < 0) return Failed(dos::kReadFault);
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd_, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // The bytes already read are handed over with kOk: if 4096 bytes arrive and then the disk
      // fails, the caller gets 4096.
      if (done > 0) break;  // the error comes again with the next read
      return Failed(errno == EISDIR ? dos::kAccessDenied : dos::kReadFault);
    }
  }
  return ByteCount{done};
}

ByteCount ByteFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return Failed(dos::kWriteFault);
  std::size_t written = 0;
  const std::int16_t status = WriteAll(fd_, static_cast<const char*>(data), size, written);
  // Want of room is no failure here, even when nothing was written: the count stays good to go on
  // from, and the status tells the cause.
  if (status != dos::kOk && !dos::IsNoRoom(status)) return Failed(status, written);
  return ByteCount{written, status};
}

ByteCount ByteFile::CopyTo(ByteFile& to, std::size_t size) {
  if (fd_ < 0 || to.fd_ < 0) return Failed(fd_ < 0 ? dos::kReadFault : dos::kWriteFault);
  std::int16_t status = dos::kOk;
  std::size_t moved = 0;
  // Once cleared it stays cleared for this call, so a file system that refuses is asked only once.
  bool in_kernel = true;
  while (moved < size) {
    if (in_kernel) {
      // The null offsets make the kernel use and advance both files' own positions, so the
      // buffered path can take over at any point without a seek.
      const ssize_t n = copy_file_range(fd_, nullptr, to.fd_, nullptr, size - moved, 0);
      if (n > 0) {
        moved += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && IsSpaceError(errno)) {
        status = SpaceCode(errno);
        break;
      }
      // These errors mean that the kernel will not copy between these two files, so the buffer
      // gets its turn. Any other one is a real fault and ends the move.
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EBADF && errno != EPERM && errno != ETXTBSY) {
        return Failed(errno == EIO ? dos::kReadFault : FromErrno(errno, dos::kWriteFault), moved);
      }
      // Refused, or 0 (some file systems report nothing instead of refusing): the
      // buffer tells a true end of file from that.
      in_kernel = false;
    }
    char buffer[65536];
    const ByteCount got = Read(buffer, std::min(size - moved, sizeof buffer));
    if (got.failed) {
      // With nothing moved yet the read error is the whole result; after some bytes it becomes a
      // short count that carries the status.
      if (moved == 0) return got;
      status = got.status;
      break;
    }
    if (got.bytes == 0) break;
    std::size_t written = 0;
    const std::int16_t write_status = WriteAll(to.fd_, buffer, got.bytes, written);
    moved += written;
    if (write_status != dos::kOk) {
      // Leave the source where the destination stopped taking bytes.
      lseek(fd_, static_cast<off_t>(written) - static_cast<off_t>(got.bytes), SEEK_CUR);
      if (!dos::IsNoRoom(write_status)) return Failed(write_status, moved);
      status = write_status;
      break;
    }
  }
  // A full destination that took nothing must not look like the end of the source.
  if (dos::IsNoRoom(status) && moved == 0) return Failed(status);
  return ByteCount{moved, status};
}

std::int64_t ByteFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

FileIdentity ByteFile::Identity() const {
  struct stat st;
  // The default identity has size -1, which no open file can have.
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return FileIdentity{st.st_dev, st.st_ino, st.st_size};
}

std::int64_t ByteFile::Position() const {
  if (fd_ < 0) return -1;
  return lseek(fd_, 0, SEEK_CUR);
}

std::int16_t ByteFile::Seek(std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return dos::kReadFault;
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return dos::kReadFault;
  return dos::kOk;
}

std::int16_t ByteFile::Truncate(std::int64_t length) {
  if (fd_ < 0 || length < 0) return dos::kWriteFault;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    // ftruncate(2) gives EINVAL for a descriptor not open for writing, which is a refusal and not
    // a disk fault.
    return errno == EINVAL ? dos::kAccessDenied : FromErrno(errno, dos::kWriteFault);
  }
  return dos::kOk;
}

std::int16_t ByteFile::Flush() {
  if (fd_ < 0) return dos::kWriteFault;
  return SyncCode(fd_);
}

void ByteFile::Reserve(std::int64_t size) {
  if (fd_ >= 0 && size > 0) fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

void ByteFile::StartWriteBack(std::int64_t from, std::int64_t to) const {
  // Writing only, never waiting: a wait would take a write fault for itself, which the
  // flush must see. Where the call is missing, the flush does it all.
  if (fd_ >= 0 && to > from) sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
}

std::int16_t ByteFile::GetTime(FileTime& time) const {
  struct stat st;
  if (fd_ < 0) return dos::kReadFault;
  if (fstat(fd_, &st) != 0) return FromErrno(errno, dos::kReadFault);
  time = FileTimeFromStat(st);
  return dos::kOk;
}

std::int16_t ByteFile::SetTime(const FileTime& time) {
  if (fd_ < 0) return dos::kWriteFault;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the time of last change is set.
  times[0].tv_nsec = UTIME_OMIT;
  // Zero stands for "no exact stamp", so the calendar fields decide then.
  if (time.nanoseconds_since_epoch != 0) {
    std::int64_t seconds = time.nanoseconds_since_epoch / 1000000000;
    std::int64_t nanoseconds = time.nanoseconds_since_epoch % 1000000000;
    // Division rounds toward zero, but tv_nsec must not be negative: a stamp of -1 becomes second
    // -1 and nanosecond 999999999.
    if (nanoseconds < 0) {
      nanoseconds += 1000000000;
      --seconds;
    }
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
  } else {
    // A time given by its fields only, as the program shows dates.
    struct tm local {};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // Lets mktime work out whether summer time held on that date.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1)) return dos::kWriteFault;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
  }
  if (futimens(fd_, times) != 0) return FromErrno(errno, dos::kWriteFault);
  return dos::kOk;
}

std::int16_t ByteFile::Close() {
  if (aside_) {
    DiscardAside(aside_->file);
    aside_.reset();
  }
  if (fd_ < 0) return dos::kOk;
  const int fd = fd_;
  // Cleared before the close, so that a second Close(), the destructor's for one, cannot close the
  // number again.
  fd_ = -1;
  return CloseCode(fd) == dos::kOk ? dos::kOk : dos::kWriteFault;
}

// --- whole-file services ------------------------------------------------------------

std::int16_t DeleteFile(FileServices& files, const FilePath& path) {
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  struct stat st;
  // lstat looks at the name itself, so a link is judged as a link and unlink below removes it, not
  // its target.
  if (lstat(host.c_str(), &st) != 0) return FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
  struct stat target;
  // stat follows a link, so one to a read-only file is refused too. The check is needed because
  // unlink(2) goes by the directory's permissions, not by the file's write bit.
  if (stat(host.c_str(), &target) == 0 && S_ISREG(target.st_mode) && IsReadOnly(target)) {
    return dos::kAccessDenied;
  }
  if (!DirectoryTakesNames(DirName(host))) return dos::kAccessDenied;
  if (unlink(host.c_str()) != 0) return FromErrno(errno);
  return dos::kOk;
}

std::int16_t RenameFile(FileServices& files, const FilePath& from, const FilePath& to) {
  if (const std::int16_t status = CheckName(from, NameUse::kExisting)) return status;
  if (const std::int16_t status = CheckName(to, NameUse::kNew)) return status;
  std::string from_host;
  if (const std::int16_t status = ResolveExisting(files, from, Want::kAny, from_host)) return status;
  std::string to_dir;
  if (const std::int16_t status = ResolveDirectory(files, to.dir, to_dir)) return status;
  const std::string from_dir = DirName(from_host);

  struct stat from_st, to_st;
  if (StatPath(from_dir, from_st) != 0 || StatPath(to_dir, to_st) != 0) return dos::kPathNotFound;
  // Compared by device and inode, so that two spellings of one directory count as the same.
  const bool same_dir = from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino;
  if (same_dir && EqualsIgnoringCase(BaseName(from_host), to.name)) return dos::kAccessDenied;

  const std::string to_host = Join(to_dir, to.name);
  struct stat existing;
  std::string found;
  // lstat also finds a link that leads nowhere; the second look-up finds a name that differs only
  // in letter case, which the kernel would take for a free one.
  if (lstat(to_host.c_str(), &existing) == 0 ||
      FindCaseless(files, to_dir, to.name, Want::kAny, found) == dos::kOk) {
    return dos::kAccessDenied;
  }
  if (!DirectoryTakesNames(from_dir) || !DirectoryTakesNames(to_dir)) return dos::kAccessDenied;

  // A file that appears after the check above is still not overwritten, since the kernel refuses
  // in the same step.
  int result = renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace flag: the check above has to do.
    if (lstat(to_host.c_str(), &existing) == 0) return dos::kAccessDenied;
    result = rename(from_host.c_str(), to_host.c_str());
  }
  if (result == 0) return dos::kOk;
  switch (errno) {
    case EEXIST:
    case ENOTEMPTY: return dos::kAccessDenied;
    case EXDEV: return dos::kNotSameDevice;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ: return dos::kInvalidName;
    default: return FromErrno(errno);
  }
}

// False also when either name cannot be resolved, so it does not prove that there are two
// different files.
bool SameFile(FileServices& files, const FilePath& a, const FilePath& b) {
  std::string host_a, host_b;
  if (ResolveExisting(files, a, Want::kRegular, host_a) != dos::kOk) return false;
  if (ResolveExisting(files, b, Want::kRegular, host_b) != dos::kOk) return false;
  struct stat st_a, st_b;
  if (stat(host_a.c_str(), &st_a) != 0 || stat(host_b.c_str(), &st_b) != 0) return false;
  return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}

bool DirectoryExists(FileServices& files, std::string_view dir) {
  std::string host;
  return ResolveDirectory(files, dir, host) == dos::kOk;
}

// The file itself need not exist, as the path is resolved the way a create does it. `status` is
// set on every return, and a name that cannot be created is reported as not found.
std::optional<std::string> HostPath(FileServices& files, const FilePath& path, std::int16_t& status) {
  std::string host;
  bool exists = false;
  status = ResolveForCreate(files, path, host, exists);
  if (status == dos::kInvalidName) status = dos::kFileNotFound;
  if (status != dos::kOk) return std::nullopt;
  return host;
}

}  // namespace quaylot
