// SPDX-License-Identifier: MIT
#include "platform/files_resolve.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/files_cache.h"

namespace quaylot::files_detail {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::int16_t FromErrno(int error, std::int16_t fallback) {
  switch (error) {
    case 0: return dos::kOk;
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR:
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST: return dos::kAccessDenied;
    case EROFS: return dos::kReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT: return dos::kDiskFull;
    case EFBIG: return dos::kFileTooLarge;
    case ENAMETOOLONG:
    case EILSEQ: return dos::kInvalidName;
    default: return fallback;
  }
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + name.size() + 1);
  path.append(dir);
  // No slash is added to an empty directory, which would turn a relative name into one at the
  // root, nor after one that ends in a slash: "/" and "a" give "/a".
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".", so the result is never empty for a path
// without a trailing slash.
std::string DirName(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

bool StartsWithDrive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

const char* DriveRoot(char letter) {
  char variable[] = "QUAYLOT_DRIVE_X";
  // sizeof counts the closing zero, so for these 15 characters it is 16 and index 14 is the X to
  // be replaced.
  variable[sizeof variable - 2] = AsciiUpper(letter);
  const char* root = std::getenv(variable);
  return root == nullptr || *root == '\0' ? nullptr : root;
}

int StatPath(const std::string& host, struct stat& st, bool follow) {
  const char* path = host.empty() ? "." : host.c_str();
  return follow ? stat(path, &st) : lstat(path, &st);
}

namespace {

// A DOS path text taken apart: the host directory it starts from ("" for the current
// directory) and its components, empty ones (doubled separators) dropped.
struct SplitPath {
  // May be a mapped drive's root, "/" or empty.
  std::string base;
  // Views into the text given to Split, which must outlive this object.
  std::vector<std::string_view> parts;
  bool unmapped_drive = false;
};

// With C mapped, "C:\A\\B" gives the drive's root and the parts A and B. "C:A" is treated like
// "C:\A", as there is no current directory for each drive. Dots are kept as ordinary parts.
SplitPath Split(std::string_view text) {
  SplitPath split;
  std::size_t i = 0;
  if (StartsWithDrive(text)) {
    const char* root = DriveRoot(text[0]);
    // The parts stay empty in this case, so callers must test unmapped_drive before using the
    // result, which would otherwise look like the current directory.
    if (root == nullptr) {
      split.unmapped_drive = true;
      return split;
    }
    split.base = root;
    i = 2;
  } else if (!text.empty() && IsSeparator(text[0])) {
    split.base = "/";
  }
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > i) split.parts.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return split;
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return StatPath(host, st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

}  // namespace quaylot::files_detail

namespace quaylot {

std::optional<char> UnmappedDrive(std::string_view path) {
  if (!files_detail::Split(path).unmapped_drive) return std::nullopt;
  // The flag is set only after StartsWithDrive has matched, so path[0] exists and is a letter.
  return AsciiUpper(path[0]);
}

}  // namespace quaylot

namespace quaylot::files_detail {

// Works on the text alone without touching the disk, so the result may name nothing. An empty
// `name` gives the directory itself.
std::optional<std::string> ExactHostPath(std::string_view dos_dir, std::string_view name) {
  SplitPath split = Split(dos_dir);
  if (split.unmapped_drive) return std::nullopt;
  std::string host = std::move(split.base);
  for (std::string_view part : split.parts) host = Join(host, part);
  if (!name.empty()) host = Join(host, name);
  return host;
}

namespace {

// The directory `dos_dir` names, looked up part by part (exact spelling first, else
// without regard to case); `exact_missing` tells that the path spelt exactly names no
// directory, `last` receives the lstat of the directory found.
std::int16_t FindDirectory(FileServices& files, const SplitPath& split, bool exact_missing, std::string& host,
                           struct stat& last) {
  std::string current = split.base;
  // The base alone, spelt as given, is no directory: no spelling makes it one.
  if (split.parts.empty()) return dos::kPathNotFound;
  const bool within_operation = files.names().Operation() != nullptr;
  for (std::size_t k = 0; k < split.parts.size(); ++k) {
    const std::string_view part = split.parts[k];
    const bool final_part = k + 1 == split.parts.size();
    std::string next = Join(current, part);
    if (part == "." || part == "..") {
      if (final_part && (lstat(next.c_str(), &last) != 0 || !S_ISDIR(last.st_mode))) return dos::kPathNotFound;
      current = std::move(next);
      continue;
    }
    // The last part spelt exactly is the whole path, which was just found missing.
    if (!(final_part && exact_missing) && IsDirectory(next)) {
      if (final_part && lstat(next.c_str(), &last) != 0) return dos::kPathNotFound;
      current = std::move(next);
      continue;
    }
    std::string found;
    std::int16_t status = FindCaseless(files, current, part, Want::kDirectory, found, within_operation);
    if (status == dos::kTooManyOpenFiles) return status;
    if (status != dos::kOk) return dos::kPathNotFound;
    next = Join(current, found);
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) {
      if (!within_operation) return dos::kPathNotFound;
      // Gone since the operation read the names: the disk is asked again.
      status = FindCaseless(files, current, part, Want::kDirectory, found);
      if (status == dos::kTooManyOpenFiles) return status;
      if (status != dos::kOk) return dos::kPathNotFound;
      next = Join(current, found);
      if (lstat(next.c_str(), &st) != 0) return dos::kPathNotFound;
    }
    if (!S_ISDIR(st.st_mode) && !(S_ISLNK(st.st_mode) && IsDirectory(next))) return dos::kPathNotFound;
    if (final_part) last = st;
    current = std::move(next);
  }
  host = std::move(current);
  return dos::kOk;
}

}  // namespace

std::int16_t ResolveDirectory(FileServices& files, std::string_view dos_dir, std::string& host) {
  SplitPath split = Split(dos_dir);
  if (split.unmapped_drive) return dos::kPathNotFound;

  std::string exact = split.base;
  for (std::string_view part : split.parts) exact = Join(exact, part);
  OperationMemo* memo = files.names().Operation();
  if (memo != nullptr) {
    // Resolved before in this operation: kept while the path found still leads to the
    // directory it led to then.
    if (const auto known = memo->resolved.find(exact); known != memo->resolved.end()) {
      struct stat st;
      if (StatPath(known->second.host, st) == 0 && S_ISDIR(st.st_mode) && known->second.identity.Is(st)) {
        host = known->second.host;
        return dos::kOk;
      }
      memo->resolved.erase(known);
    }
  }

  // Most paths are spelt as on disk: one lstat settles them. Names this operation read
  // of the parent may show that the exact spelling is not there.
  std::string found;
  struct stat last;
  bool have_last = false;
  std::int16_t status = dos::kOk;
  const bool exact_absent = memo != nullptr && !split.parts.empty() && split.parts.back() != "." &&
                            split.parts.back() != ".." && files.names().KnownAbsent(DirName(exact), split.parts.back());
  if (!exact_absent && StatPath(exact, last, false) == 0 &&
      (S_ISDIR(last.st_mode) || (S_ISLNK(last.st_mode) && IsDirectory(exact)))) {
    found = exact.empty() ? "." : exact;
    have_last = true;
  } else {
    status = FindDirectory(files, split, true, found, last);
    if (status != dos::kOk) return status;
    have_last = !split.parts.empty();
    if (found.empty()) found = ".";
  }
  // A link on the way that another user planted would carry writes out of the board.
  status = CheckDirectoryLinks(files, found, have_last ? &last : nullptr);
  if (status != dos::kOk) return status;
  if (memo != nullptr) {
    struct stat st = last;
    if ((have_last && !S_ISLNK(last.st_mode)) || StatPath(found, st) == 0) {
      memo->resolved.insert_or_assign(exact, OperationMemo::Resolved{found, OperationMemo::Identity{st.st_dev, st.st_ino}});
    }
  }
  host = std::move(found);
  return dos::kOk;
}

std::optional<std::string> FirstHostPath(FileServices& files, std::string_view dos_dir, std::string_view name) {
  std::optional<std::string> exact = ExactHostPath(dos_dir, "");
  if (!exact) return std::nullopt;
  if (OperationMemo* memo = files.names().Operation()) {
    const auto known = memo->resolved.find(*exact);
    std::string host;
    if (known != memo->resolved.end() && known->second.host != *exact && ResolveDirectory(files, dos_dir, host) == dos::kOk) {
      return Join(host, name);
    }
  }
  return name.empty() ? *exact : Join(*exact, name);
}

// Runs before the disk is touched. The same bad name is "not found" when looked up but "invalid"
// when it is to be created.
std::int16_t CheckName(const FilePath& path, NameUse use) {
  if (path.dir_required && path.dir.empty()) return dos::kPathNotFound;
  const std::string_view name = path.name;
  // The explicit length of 3 brings the zero byte into the set. A name holding one would be cut
  // short by c_str(), and a separator would lead to another directory.
  bool bad = name.empty() || name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos;
  if (path.entry_checked && !IsPlainEntryName(name)) bad = true;
  if (!bad) return dos::kOk;
  return use == NameUse::kExisting ? dos::kFileNotFound : dos::kInvalidName;
}

namespace {

// The common start of both look-ups: the name checked, its directory resolved, and its
// exact spelling tried. `exists` tells whether that spelling names something.
std::int16_t ResolveExactly(FileServices& files, const FilePath& path, NameUse use, std::string& dir,
                            std::string& exact, bool& exists, struct stat* found = nullptr) {
  if (const std::int16_t status = CheckName(path, use)) return status;
  if (const std::int16_t status = ResolveDirectory(files, path.dir, dir)) return status;
  exact = Join(dir, path.name);
  struct stat st;
  exists = lstat(exact.c_str(), &st) == 0;
  if (exists && found != nullptr) *found = st;
  return dos::kOk;
}

}  // namespace

std::int16_t ResolveExisting(FileServices& files, const FilePath& path, Want want, std::string& host,
                             struct stat* found_lstat) {
  std::string dir, exact;
  bool exact_exists = false;
  if (found_lstat != nullptr) found_lstat->st_mode = 0;
  if (const std::int16_t status =
          ResolveExactly(files, path, NameUse::kExisting, dir, exact, exact_exists, found_lstat)) {
    return status;
  }
  if (exact_exists) {
    host = std::move(exact);
    return dos::kOk;
  }
  std::string found;
  if (const std::int16_t status = FindCaseless(files, dir, path.name, want, found)) return status;
  host = Join(dir, found);
  return dos::kOk;
}

std::int16_t ResolveForCreate(FileServices& files, const FilePath& path, std::string& host, bool& exists) {
  std::string dir, exact;
  if (const std::int16_t status = ResolveExactly(files, path, NameUse::kNew, dir, exact, exists)) return status;
  if (exists) {
    host = std::move(exact);
    return dos::kOk;
  }
  // Writing FOO.ZIP where foo.zip lies must not give the directory a second spelling.
  std::string found;
  const std::int16_t status = FindCaseless(files, dir, path.name, Want::kRegular, found);
  // Any other failed search counts as no such file, and the name is used as given; the later open
  // reports what is really wrong.
  if (status == dos::kTooManyOpenFiles) return status;
  exists = status == dos::kOk;
  // With foo.zip on disk, FOO.ZIP gives the path of foo.zip; with neither there, it gives FOO.ZIP.
  host = exists ? Join(dir, found) : std::move(exact);
  return dos::kOk;
}

bool DirectoryTakesNames(const std::string& host_dir) {
  struct stat st;
  if (StatPath(host_dir, st) != 0) return true;  // the call itself will report it
  return (st.st_mode & S_IWUSR) != 0;
}

FileTime FileTimeFromStat(const struct stat& st) {
  return LocalTimeAt(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

}  // namespace quaylot::files_detail

namespace quaylot {

FileTime LocalTimeAt(std::int64_t ns_since_epoch) {
  FileTime time;
  // Floor division: a moment before the epoch still falls in its own second.
  std::int64_t seconds = ns_since_epoch / 1000000000;
  if (ns_since_epoch % 1000000000 < 0) --seconds;
  struct tm local {};
  const time_t at = static_cast<time_t>(seconds);
  if (localtime_r(&at, &local) != nullptr) {
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
  }
  time.nanoseconds_since_epoch = ns_since_epoch;
  return time;
}

}  // namespace quaylot

namespace quaylot::files_detail {

namespace {

// Pipes and sockets would block or never end; directories are no files.
bool IsRefusedKind(const struct stat& st) {
  return S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// O_NONBLOCK only kept the open itself from waiting; it means nothing for regular files.
void ClearNonBlocking(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

int OpenPastLeases(const std::string& host, int flags) {
  // A lease is held for the milliseconds of a list's write (another Quaylot's).
  const std::int64_t give_up = MonotonicMs() + 2000;
  for (;;) {
    const int fd = open(host.c_str(), flags);
    if (fd >= 0 || errno != EWOULDBLOCK || (flags & O_NONBLOCK) == 0 || MonotonicMs() >= give_up) return fd;
    SleepMs(2);
  }
}

std::int16_t OpenExistingFile(FileServices& files, const FilePath& path, int access, int& fd, struct stat* info) {
  if (const std::int16_t status = CheckName(path, NameUse::kExisting)) return status;
  const std::optional<std::string> exact = FirstHostPath(files, path.dir, path.name);
  if (!exact) return dos::kPathNotFound;
  const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int opened = OpenPastLeases(*exact, flags);
  if (opened < 0) {
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG) return FromErrno(error);
    std::string host;
    if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
    opened = OpenPastLeases(host, flags);
    if (opened < 0) return FromErrno(errno);
  }
  struct stat st;
  std::int16_t status = dos::kOk;
  if (fstat(opened, &st) != 0) {
    status = FromErrno(errno, dos::kReadFault);
  } else if (IsRefusedKind(st) || (access != O_RDONLY && S_ISREG(st.st_mode) && IsReadOnly(st))) {
    status = dos::kAccessDenied;
  }
  if (status != dos::kOk) {
    close(opened);
    return status;
  }
  ClearNonBlocking(opened, st);
  if (info != nullptr) *info = st;
  fd = opened;
  return dos::kOk;
}

// Opens first and creates only when nothing is there. Truncation waits until the kind and the
// read-only bit have been checked, so a refused file keeps its content.
std::int16_t OpenForWriting(const std::string& host, bool truncate, int extra_flags, int& fd,
                            bool& created) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | extra_flags;
  // For a dangling link the plain open says ENOENT and the exclusive create EEXIST. That repeats
  // on tries 0 and 1, and try 2, without O_EXCL, creates the file the link points to.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int opened = open(host.c_str(), flags | O_NONBLOCK);
    if (opened >= 0) {
      struct stat st;
      std::int16_t status = dos::kOk;
      if (fstat(opened, &st) != 0) {
        status = FromErrno(errno, dos::kWriteFault);
      } else if (IsRefusedKind(st) || (S_ISREG(st.st_mode) && IsReadOnly(st))) {
        status = dos::kAccessDenied;
      } else if (truncate && S_ISREG(st.st_mode) && ftruncate(opened, 0) != 0) {
        status = FromErrno(errno, dos::kWriteFault);
      }
      if (status != dos::kOk) {
        close(opened);
        return status;
      }
      ClearNonBlocking(opened, st);
      fd = opened;
      created = false;
      return dos::kOk;
    }
    if (errno != ENOENT) return FromErrno(errno);
    // Tested by the owner's write bit, since root could create the file regardless.
    if (!DirectoryTakesNames(DirName(host))) return dos::kAccessDenied;
    // O_EXCL tells a file made here from one that appeared meanwhile; the last try
    // goes without it so that a dangling link gets its file.
    const int made = open(host.c_str(), flags | O_CREAT | (attempt < 2 ? O_EXCL : 0), 0666);
    if (made >= 0) {
      fd = made;
      created = true;
      return dos::kOk;
    }
    // Creating a file reports ENOENT when a directory is missing, hence path and not file not
    // found.
    if (errno == ENOENT) return dos::kPathNotFound;
    // Something took the name between the two opens, so the next round tries to open it as an
    // existing file.
    if (errno != EEXIST) return FromErrno(errno);
  }
  return dos::kAccessDenied;
}

}  // namespace quaylot::files_detail
