// SPDX-License-Identifier: MIT
// New files written aside and published in one step; the temporary names they use, and
// the removal of those a dead process left behind.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/files_aside.h"
#include "platform/files_resolve.h"

namespace quaylot::files_detail {
namespace {

constexpr std::string_view kTempPrefix = ".quaylot-";

// Lower-case digits without leading zeros. A 64-bit value needs at most 16 of them, so 24 bytes
// are enough, and the text never contains the '-' that separates the parts of a temporary name.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// A short hash of the host's name: on a shared (NFS) directory another machine's
// process ids say nothing about this one's.
std::string HostTag() {
  // One byte less than the array is offered to gethostname, so a cut-off name still ends in a
  // zero. When the call fails the empty name is hashed, and the tag is still not empty.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = name; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= 16777619u;
  }
  return Hex(hash);
}

// The start time of a process (clock ticks after boot, /proc/PID/stat field 22): with the
// process id it names one process, even after the id is used again. 0 when unknown.
std::uint64_t StartTime(const std::string& pid) {
  // `pid` goes into the path as text, so "self" works as well as a number.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold spaces or a ')', so fields can be
  // counted only after the last one.
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 1));
  std::string field;
  // After the name: state is field 3, start time field 22.
  for (int i = 3; i <= 22; ++i) {
    // The first word read, at i = 3, is the state; after the twentieth, at i = 22, `field` holds
    // the start time.
    if (!(fields >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

// Whether the process `pid` that started at `start` is still running.
bool ProcessAlive(const std::string& pid, std::uint64_t start) {
  const long id = std::strtol(pid.c_str(), nullptr, 10);
  // Text that is no number comes out as 0, and to kill() zero and negative ids mean process
  // groups, not one process.
  if (id <= 0) return false;
  // Signal 0 delivers nothing and only tests the id. Any failure other than ESRCH, such as EPERM
  // for another user's process, still means that the process exists.
  if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) return false;
  const std::uint64_t now = StartTime(pid);
  // Without /proc the process id alone has to do.
  return now == 0 || start == 0 || now == start;
}

// Unset, empty and "0" all leave unnamed files on; any other value of the variable turns them off.
bool UseUnnamedFiles() {
  // O_TMPFILE files get a name through /proc; the test of the hidden names turns them off.
  const char* off = std::getenv("QUAYLOT_NO_TMPFILE");
  if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) return false;
  return access("/proc/self/fd", X_OK) == 0;
}

// Gives the unnamed file `fd` the name `name` in `dir_fd`.
int LinkUnnamed(int fd, int dir_fd, const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is a symbolic link to the open file, so without AT_SYMLINK_FOLLOW the link
  // itself would be linked. ENOENT leads to the second way, which names the descriptor directly
  // but may need a privilege.
  if (linkat(AT_FDCWD, proc.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH);
}

}  // namespace

// The parts are host tag, process id, start time and random number, as in
// ".quaylot-9c1f-412-88731-5e2a". IsLeftoverTempName takes them apart again, so the two must
// change together.
std::string TempFileName() {
  std::uint32_t random = 0;
  // With GRND_NONBLOCK the call fails instead of waiting for the entropy pool. The weaker rand()
  // will do then, since a clash is caught when the name is created and another name is tried.
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    random = static_cast<std::uint32_t>(std::rand());
  }
  const std::string pid = std::to_string(getpid());
  return std::string(kTempPrefix) + HostTag() + "-" + pid + "-" + std::to_string(StartTime("self")) + "-" +
         Hex(random);
}

bool LooksLikeTempName(std::string_view name) { return name.substr(0, kTempPrefix.size()) == kTempPrefix; }

bool IsLeftoverTempName(std::string_view name) {
  const std::optional<TempFileMaker> maker = TempFileMakerOf(name);
  return maker && maker->this_host && !maker->running;
}

std::int16_t OpenAside(const std::string& target_host, mode_t mode, AsideFile& aside, int& fd) {
  aside = AsideFile{};
  aside.dir = DirName(target_host);
  const std::size_t slash = target_host.rfind('/');
  aside.target = slash == std::string::npos ? target_host : target_host.substr(slash + 1);
  struct stat existing;
  if (lstat(target_host.c_str(), &existing) == 0 &&
      (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnly(existing)))) {
    return dos::kAccessDenied;
  }
  if (!DirectoryTakesNames(aside.dir)) return dos::kAccessDenied;
  aside.dir_fd = open(aside.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (aside.dir_fd < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);

  if (UseUnnamedFiles()) {
    fd = openat(aside.dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return dos::kOk;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      const std::int16_t status = FromErrno(errno, dos::kWriteFault);
      DiscardAside(aside);
      return status;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    aside.temp = TempFileName();
    fd = openat(aside.dir_fd, aside.temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return dos::kOk;
    if (errno != EEXIST) break;
  }
  const std::int16_t status = FromErrno(errno, dos::kWriteFault);
  aside.temp.clear();
  DiscardAside(aside);
  return status;
}

// Gives the finished file its final name. The data is flushed before any name is made, so that
// after a crash the target does not lead to half-written content. `fd` stays open, and `aside`
// still needs DiscardAside.
std::int16_t PublishAside(AsideFile& aside, int fd, bool replace) {
  if (const std::int16_t status = SyncCode(fd)) return status;
  if (aside.temp.empty()) {
    if (!replace) {
      // linkat never replaces a name: if the target exists it fails with EEXIST, which comes back
      // as kAccessDenied.
      if (LinkUnnamed(fd, aside.dir_fd, aside.target) != 0) return FromErrno(errno, dos::kWriteFault);
      // Flushing the directory makes the new name itself last through a crash. A failure here is
      // ignored, as the file is already in place.
      fsync(aside.dir_fd);
      return dos::kOk;
    }
    // rename() is what replaces a name in one step: the unnamed file gets a hidden one first.
    for (int attempt = 0;; ++attempt) {
      aside.temp = TempFileName();
      if (LinkUnnamed(fd, aside.dir_fd, aside.temp) == 0) break;
      const int error = errno;
      // The link was not made, so the name is either free or another file's, and DiscardAside must
      // not remove it.
      aside.temp.clear();
      if (error != EEXIST || attempt == 100) return FromErrno(error, dos::kWriteFault);
    }
  }
  int result = renameat2(aside.dir_fd, aside.temp.c_str(), aside.dir_fd, aside.target.c_str(),
                         replace ? 0 : RENAME_NOREPLACE);
  // EINVAL comes from a file system without this kind of rename, ENOSYS from a kernel without the
  // call. linkat keeps the promise not to replace, since it too fails when the target exists.
  if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // No no-replace rename here: a second name, then the temporary one goes.
    result = linkat(aside.dir_fd, aside.temp.c_str(), aside.dir_fd, aside.target.c_str(), 0);
    if (result == 0) unlinkat(aside.dir_fd, aside.temp.c_str(), 0);
  }
  if (result != 0) {
    // Kept because unlinkat may overwrite errno before the result code is formed.
    const int error = errno;
    unlinkat(aside.dir_fd, aside.temp.c_str(), 0);
    aside.temp.clear();
    return FromErrno(error, dos::kWriteFault);
  }
  aside.temp.clear();
  fsync(aside.dir_fd);
  return dos::kOk;
}

// Leaves the file's own descriptor to the caller; an unnamed file vanishes when that is closed.
// Since dir_fd becomes -1, a second call does nothing.
void DiscardAside(AsideFile& aside) {
  if (aside.dir_fd >= 0) {
    if (!aside.temp.empty()) unlinkat(aside.dir_fd, aside.temp.c_str(), 0);
    close(aside.dir_fd);
  }
  aside.dir_fd = -1;
  aside.temp.clear();
}

}  // namespace quaylot::files_detail

namespace quaylot {

using namespace files_detail;

// Opens a file to be written under no name or a hidden one; the file at `path` stays as it was
// until Publish. On failure this object is left closed, because Close comes first.
std::int16_t ByteFile::CreateAside(FileServices& files, const FilePath& path, const ByteFile* like) {
  Close();
  std::string host;
  bool exists = false;
  if (const std::int16_t status = ResolveForCreate(files, path, host, exists)) return status;
  mode_t mode = 0666;
  struct stat st;
  // The bits of the file copied (a link's target), never a set-id bit.
  if (like != nullptr && like->fd_ >= 0 && fstat(like->fd_, &st) == 0) mode = st.st_mode & 0777;
  auto aside = std::make_unique<Aside>();
  int fd = -1;
  if (const std::int16_t status = OpenAside(host, mode, aside->file, fd)) return status;
  fd_ = fd;
  aside_ = std::move(aside);
  return dos::kOk;
}

// After a failure the aside state is kept, so the object still knows what to clean up. After
// success the descriptor stays open on the file now published.
std::int16_t ByteFile::Publish(bool replace, FileIdentity* made) {
  if (fd_ < 0 || !aside_) return dos::kWriteFault;
  if (const std::int16_t status = PublishAside(aside_->file, fd_, replace)) return status;
  if (made != nullptr) {
    struct stat st;
    // Read through the descriptor, so the identity is that of the file written here even if the
    // name has since been given to another.
    if (fstat(fd_, &st) == 0) *made = FileIdentity{st.st_dev, st.st_ino, st.st_size};
  }
  DiscardAside(aside_->file);
  aside_.reset();
  return dos::kOk;
}

std::optional<TempFileMaker> TempFileMakerOf(std::string_view name) {
  if (!LooksLikeTempName(name)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  // host tag, process id, process start time, random part: TempFileName's form.
  std::string parts[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t dash = name.find('-');
    if ((dash == std::string_view::npos) != (i == 3)) return std::nullopt;
    parts[i] = std::string(name.substr(0, dash));
    if (parts[i].empty()) return std::nullopt;
    name.remove_prefix(dash == std::string_view::npos ? name.size() : dash + 1);
  }
  TempFileMaker maker;
  maker.host_tag = parts[0];
  maker.process = parts[1];
  maker.this_host = parts[0] == HostTag();
  maker.running = maker.this_host && ProcessAlive(parts[1], std::strtoull(parts[2].c_str(), nullptr, 10));
  return maker;
}

bool IsInterruptedWriteName(std::string_view name) {
  constexpr std::string_view kEarlierSave = ".quaylot-save-";
  // Fourteen characters of prefix and any six after them, 20 in all. IsLeftoverTempName would not
  // accept such a name, which has too few parts.
  if (name.size() == kEarlierSave.size() + 6 && name.substr(0, kEarlierSave.size()) == kEarlierSave) return true;
  return IsLeftoverTempName(name);
}

namespace {

// Compares device, inode and size; any failure on the way counts as no. The size catches a file
// that has grown or shrunk in place.
bool NamesFile(FileServices& files, const FilePath& path, const FileIdentity& file, bool follow_links) {
  std::string host;
  if (ResolveExisting(files, path, Want::kRegular, host) != dos::kOk) return false;
  struct stat st;
  const int found = follow_links ? stat(host.c_str(), &st) : lstat(host.c_str(), &st);
  return found == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device && st.st_ino == file.inode &&
         st.st_size == file.size;
}

}  // namespace

// A symbolic link at `path` does not count, even when it leads to the very same file; StillLeadsTo
// accepts that.
bool StillHolds(FileServices& files, const FilePath& path, const FileIdentity& made) {
  return NamesFile(files, path, made, false);
}

bool StillLeadsTo(FileServices& files, const FilePath& path, const FileIdentity& read) {
  return NamesFile(files, path, read, true);
}

// A file that is no longer the one in `made` stays and gives kAccessDenied; a missing one gives
// the look-up's own code.
std::int16_t DeleteIfStillHolds(FileServices& files, const FilePath& path, const FileIdentity& made) {
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  if (!StillHolds(files, path, made)) return dos::kAccessDenied;
  return unlink(host.c_str()) == 0 ? dos::kOk : FromErrno(errno);
}

std::int16_t CreateNewFile(FileServices& files, const FilePath& path, std::string_view content) {
  std::string host;
  bool exists = false;
  if (const std::int16_t status = ResolveForCreate(files, path, host, exists)) return status;
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) return S_ISLNK(st.st_mode) ? dos::kDanglingLink : dos::kAccessDenied;
  AsideFile aside;
  int fd = -1;
  if (const std::int16_t status = OpenAside(host, 0666, aside, fd)) return status;
  std::size_t written = 0;
  std::int16_t status = WriteAll(fd, content.data(), content.size(), written);
  // Without replacing, so a file that took the name after the lstat above is kept and the call
  // fails.
  if (status == dos::kOk) status = PublishAside(aside, fd, false);
  close(fd);
  // Needed on both outcomes: it closes the directory and removes a hidden name that a failed write
  // left.
  DiscardAside(aside);
  return status;
}

void files_detail::RemoveIfLeftover(int dir_fd, const char* name, std::int64_t now_ns) {
  const std::optional<TempFileMaker> maker = TempFileMakerOf(name);
  if (!maker) return;
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  // The change time, not the modification time: a copy is given its source's date
  // before it is renamed into place, and no program can set the change time back.
  // A file taken away from a process that still writes it (one stopped for a day)
  // costs nothing: its publish fails and the save or the copy reports it.
  const std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  const bool dead_here = maker->this_host && !maker->running;
  if (dead_here || now_ns - changed > kTempFileLifetimeNs) unlinkat(dir_fd, name, 0);
}

void RemoveLeftoverFiles(FileServices& files, const FilePath& path, bool list_directory_swept) {
  std::string host;
  bool exists = false;
  if (ResolveForCreate(files, path, host, exists) != dos::kOk) return;
  std::string dirs[2] = {list_directory_swept ? "" : DirName(host), ""};
  std::string target = host;
  if (FollowOwnedLinks(target) == dos::kOk && DirName(target) != DirName(host)) dirs[1] = DirName(target);
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) continue;
    const int fd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) RemoveIfLeftover(fd, entry->d_name, files.Now());
    closedir(listing);
  }
}

}  // namespace quaylot
