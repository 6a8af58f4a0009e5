// SPDX-License-Identifier: MIT
#include "platform/trash_can.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/files_resolve.h"
#include "platform/rescue_file.h"

namespace quaylot {

using namespace files_detail;

namespace {

// A trash directory and the directory its Path= lines are relative to (empty: absolute).
struct Trash {
  // Absolute path of the directory that holds files/ and info/.
  std::string dir;
  std::string top;
};

// A relative value in XDG_DATA_HOME is passed over in favour of HOME. Without an absolute path in
// either the result is empty, which TrashFor takes as no home trash.
std::string HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return Join(data, "Trash");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return Join(Join(home, ".local/share"), "Trash");
  return {};
}

// The device of `path`, or of the nearest directory above it that exists.
bool DeviceOf(std::string path, dev_t& device) {
  struct stat st {};
  while (!path.empty()) {
    if (stat(path.c_str(), &st) == 0) {
      device = st.st_dev;
      return true;
    }
    // The walk upwards ends here, so a stat that fails on the root has to end the search.
    if (path == "/") return false;
    path = DirName(path);
  }
  return false;
}

// The top directory of the file system that holds the directory `dir`.
std::string TopDirectory(std::string dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return {};
  const dev_t device = st.st_dev;
  // Climbs as long as the parent is on the same device. With a disk mounted on /mnt/usb,
  // /mnt/usb/a/b gives /mnt/usb, since /mnt is on another device.
  while (dir != "/") {
    const std::string parent = DirName(dir);
    struct stat up {};
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != device) break;
    dir = parent;
  }
  return dir;
}

// A directory of our own, made when missing: never a link, never another user's.
bool OwnDirectory(const std::string& dir, bool make) {
  struct stat st {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test at the end.
  if (lstat(dir.c_str(), &st) != 0) {
    if (!make || errno != ENOENT || mkdir(dir.c_str(), 0700) != 0) return false;
    if (lstat(dir.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// With `make` false nothing is created: the home trash is then returned even when it does not
// exist yet, while a missing folder at the top of the file system gives no trash.
std::optional<Trash> TrashFor(const std::string& host_dir, bool make) {
  dev_t file_device = 0, home_device = 0;
  if (!DeviceOf(host_dir, file_device)) return std::nullopt;
  // The devices are compared before anything is made, so a home trash that is still missing is
  // judged by the nearest directory above it.
  if (const std::string home = HomeTrash(); !home.empty() && DeviceOf(home, home_device) && home_device == file_device) {
    if (make && MakePrivateDirectories(home) != dos::kOk) return std::nullopt;
    return Trash{home, {}};
  }
  const std::string top = TopDirectory(host_dir);
  if (top.empty()) return std::nullopt;
  const std::string uid = std::to_string(geteuid());
  // The administrator's shared trash counts only as freedesktop.org lays it down: a real
  // directory with the sticky bit, so that no user can take another's folder in it.
  struct stat shared {};
  const std::string shared_dir = Join(top, ".Trash");
  if (lstat(shared_dir.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    // When this folder cannot be had, the search goes on to .Trash-UID below.
    if (const std::string own = Join(shared_dir, uid); OwnDirectory(own, make)) return Trash{own, top};
  }
  if (const std::string own = Join(top, ".Trash-" + uid); OwnDirectory(own, make)) return Trash{own, top};
  return std::nullopt;
}

// Path= is a URL path: bytes outside the unreserved set are %XX.
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // As a signed char a byte such as 0xE9 would be negative, and the shift below would index
    // outside kHex. Unsigned, it gives "%E9".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '/' || byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Undoes EscapePath: "a%20b" becomes "a b". A percent sign without a readable code after it is
// copied as it stands, so "100%" stays "100%".
std::string UnescapePath(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        // Together with the loop's own step this passes the three characters of the code.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A new, moved or removed name is part of its directory, so syncing the file alone does not make
// it last. A failure here is ignored.
void SyncDirectory(const std::string& dir) {
  if (const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

struct InfoEntry {
  std::string name;  // NAME of files/NAME
  std::string path;  // the original host path
  // Stays negative when no date could be read; BoardTrash then leaves the entry out whenever an
  // age limit is set.
  std::int64_t deleted_ns = -1;
};

// Expects a name longer than ".trashinfo" that ends with it, as BoardTrash ensures; the suffix is
// cut off without a check. Gives nothing when the file cannot be read, is empty or yields no path.
std::optional<InfoEntry> ReadInfo(const Trash& trash, const std::string& info_name) {
  const std::string info = Join(Join(trash.dir, "info"), info_name);
  const int fd = open(info.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[8192];
  // One read only: whatever lies past the first 8191 bytes is not looked at.
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string text(buffer, static_cast<std::size_t>(got));
  InfoEntry entry;
  entry.name = info_name.substr(0, info_name.size() - std::string_view(".trashinfo").size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line counts also when no newline ends it.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("Path=", 0) == 0) {
      entry.path = UnescapePath(line.substr(5));
      // In a trash with the top /mnt/usb, "docs/a.txt" stands for /mnt/usb/docs/a.txt.
      if (!entry.path.empty() && entry.path[0] != '/') entry.path = Join(trash.top, entry.path);
    } else if (line.rfind("DeletionDate=", 0) == 0) {
      struct tm local {};
      if (strptime(line.c_str() + 13, "%Y-%m-%dT%H:%M:%S", &local) != nullptr) {
        // The date is local time without a zone; -1 lets mktime work out whether summer time
        // applied.
        local.tm_isdst = -1;
        entry.deleted_ns = static_cast<std::int64_t>(mktime(&local)) * 1'000'000'000;
      }
    }
    at = end + 1;
  }
  if (entry.path.empty()) return std::nullopt;
  return entry;
}

}  // namespace

// The refusals that depend on the file and its directory come before a trash is looked for or
// made. `trashed` is filled in only after the info file has been written and synced.
std::int16_t ReserveTrash(FileServices& files, const FilePath& path, TrashedFile& trashed) {
  if (const std::int16_t status = CheckName(path, NameUse::kExisting)) return status;
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  struct stat st {};
  // A link is examined itself, not its target, just as the later rename moves the link itself.
  if (lstat(host.c_str(), &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return dos::kAccessDenied;
  if (S_ISREG(st.st_mode) && IsReadOnly(st)) return dos::kAccessDenied;
  const std::string dir = DirName(host);
  if (!DirectoryTakesNames(dir)) return dos::kAccessDenied;
  const std::optional<Trash> trash = TrashFor(dir, true);
  if (!trash) return dos::kNotSameDevice;
  const std::string files_dir = Join(trash->dir, "files");
  const std::string info_dir = Join(trash->dir, "info");
  if (!OwnDirectory(files_dir, true) || !OwnDirectory(info_dir, true)) return dos::kAccessDenied;

  // The info file is made first, exclusively: it is what reserves the name.
  const std::string base = host.substr(host.rfind('/') + 1);
  std::string name, info;
  int fd = -1;
  // Tries a.zip, then a.zip.2 up to a.zip.9999. A name is free only when neither files/ nor info/
  // has it: lstat finds a file left without its info, and O_EXCL lets just one of two programs win
  // the same name.
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    name = n == 1 ? base : base + "." + std::to_string(n);
    info = Join(info_dir, name + ".trashinfo");
    struct stat taken {};
    if (lstat(Join(files_dir, name).c_str(), &taken) == 0) continue;
    fd = open(info.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only a taken name is worth another try; any other error ends the search.
    if (fd < 0 && errno != EEXIST) return FromErrno(errno);
  }
  if (fd < 0) return dos::kAccessDenied;
  // Stays as it is when the local time cannot be had, so that the info file still has a
  // well-formed date.
  char date[32] = "1970-01-01T00:00:00";
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) != nullptr) strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string relative = host;
  // The added slash keeps /mnt/usb2/x from passing as a path below /mnt/usb. In the home trash
  // `top` is empty and the path stays absolute.
  if (!trash->top.empty() && trash->top != "/" && host.rfind(trash->top + "/", 0) == 0) {
    relative = host.substr(trash->top.size() + 1);
  } else if (trash->top == "/") {
    // The root needs a case of its own, because adding a slash to it would give "//", which the
    // test above could not match.
    relative = host.substr(1);
  }
  const std::string text = "[Trash Info]\nPath=" + EscapePath(relative) + "\nDeletionDate=" + date + "\n";
  std::size_t written = 0;
  std::int16_t status = WriteAll(fd, text.data(), text.size(), written);
  if (status == dos::kOk) status = SyncCode(fd);
  // The file is closed whatever happened before, but an earlier failure keeps its code.
  const std::int16_t closed = CloseCode(fd);
  if (status == dos::kOk) status = closed;
  if (status != dos::kOk) {
    // A half-written info file would go on holding the name.
    unlink(info.c_str());
    return status;
  }
  SyncDirectory(info_dir);
  trashed = TrashedFile{host, Join(files_dir, name), info};
  return dos::kOk;
}

std::int16_t FinishTrash(const TrashedFile& trashed) {
  // The reservation covers only the info file, so a file that has since appeared under this name
  // in files/ must make the move fail rather than be replaced.
  if (renameat2(AT_FDCWD, trashed.source.c_str(), AT_FDCWD, trashed.file.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == EXDEV ? dos::kNotSameDevice : FromErrno(errno);
  }
  SyncDirectory(DirName(trashed.file));
  SyncDirectory(DirName(trashed.source));
  return dos::kOk;
}

// Only for a reservation that FinishTrash has not completed: afterwards the info file is the
// trash's record of where the file came from.
void CancelTrash(const TrashedFile& trashed) {
  unlink(trashed.info.c_str());
  SyncDirectory(DirName(trashed.info));
}

std::int16_t RestoreFromTrash(FileServices& files, const std::string& file, const std::string& info, const FilePath& to) {
  if (const std::int16_t status = CheckName(to, NameUse::kNew)) return status;
  std::string to_dir;
  if (const std::int16_t status = ResolveDirectory(files, to.dir, to_dir)) return status;
  std::string found;
  // A name that differs only in case counts as taken too; on a case-sensitive file system the
  // rename below would let it through.
  if (FindCaseless(files, to_dir, to.name, Want::kAny, found) == dos::kOk) return dos::kAccessDenied;
  const std::string target = Join(to_dir, to.name);
  if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == EEXIST ? dos::kAccessDenied : errno == EXDEV ? dos::kNotSameDevice : FromErrno(errno);
  }
  // Only a trash's own info file goes, never a path the journal was made to name.
  if (info.size() > 10 && info.ends_with(".trashinfo") && DirName(DirName(info)) == DirName(DirName(file))) {
    // A failure does no harm to the restored file: BoardTrash skips an info file that has no file
    // beside it.
    unlink(info.c_str());
  }
  SyncDirectory(to_dir);
  return dos::kOk;
}

// First collects the real paths of `dirs` and the distinct trashes that serve them, then goes
// through the info files of each trash. Directories that cannot be resolved are skipped.
TrashUse BoardTrash(FileServices& files, const std::vector<std::string>& dirs, std::int64_t older_than_ns, bool remove) {
  TrashUse use;
  std::set<std::string> wanted_dirs;
  std::set<std::string> trashes_seen;
  std::vector<Trash> trashes;
  for (const std::string& dir : dirs) {
    std::string host;
    if (ResolveDirectory(files, dir, host) != dos::kOk) continue;
    // Resolving links here and for each entry below lets both sides be compared as plain text.
    char* real = realpath(host.c_str(), nullptr);
    if (real == nullptr) continue;
    wanted_dirs.insert(real);
    const std::optional<Trash> trash = TrashFor(real, false);
    std::free(real);
    // Directories on one file system can share a trash; listing it twice would count its files
    // twice.
    if (trash && trashes_seen.insert(trash->dir).second) trashes.push_back(*trash);
  }
  for (const Trash& trash : trashes) {
    const std::string info_dir = Join(trash.dir, "info");
    DIR* listing = opendir(info_dir.c_str());
    if (listing == nullptr) continue;
    // The names are gathered first, so that nothing is deleted while the directory is being read.
    std::vector<std::string> names;
    while (const dirent* item = readdir(listing)) {
      const std::string name = item->d_name;
      if (name.size() > 10 && name.ends_with(".trashinfo")) names.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) {
      const std::optional<InfoEntry> entry = ReadInfo(trash, name);
      if (!entry) continue;
      // Only what came from the board's areas: the rest of the user's trash is not ours.
      char* real = realpath(DirName(entry->path).c_str(), nullptr);
      // The match is exact: a file from a subdirectory of a wanted directory is not counted, nor
      // one whose original directory is gone.
      const bool ours = real != nullptr && wanted_dirs.contains(real);
      std::free(real);
      if (!ours) continue;
      // An entry trashed exactly at the limit stays, and so does one without a readable date.
      if (older_than_ns >= 0 && (entry->deleted_ns < 0 || entry->deleted_ns >= older_than_ns)) continue;
      const std::string file = Join(Join(trash.dir, "files"), entry->name);
      struct stat st {};
      // This also passes over a name that is reserved but whose file has not been moved yet.
      if (lstat(file.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) continue;  // a desktop's trashed folder: never ours
      if (remove) {
        // The file goes first: if that fails its info file remains, and the entry is neither lost
        // nor counted.
        if (unlink(file.c_str()) != 0) continue;
        unlink(Join(info_dir, name).c_str());
      }
      ++use.files;
      // A link counts as a file but adds no bytes.
      use.bytes += S_ISREG(st.st_mode) ? st.st_size : 0;
    }
  }
  return use;
}

}  // namespace quaylot
