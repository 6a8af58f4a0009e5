// SPDX-License-Identifier: MIT
// Moving a file by renaming it, and taking such a move back.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

std::string EntryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the link `name` in `from_dir` names, read from `to_dir`, the same file `file`
// that it names where it is: a relative link moved elsewhere may lead to another file,
// or nowhere.
bool LinkLeadsThereToo(int from_dir, const std::string& name, int to_dir, const struct stat& file) {
  std::string text(4096, '\0');
  const ssize_t length = readlinkat(from_dir, name.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return false;
  text.resize(static_cast<std::size_t>(length));
  struct stat there;
  return fstatat(to_dir, text.c_str(), &there, 0) == 0 && SameInode(there, file);
}

// renameat2 with RENAME_NOREPLACE; where the file system lacks the flag, a plain rename
// after a check that the name is still free (the best it allows).
int RenameNoReplace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat existing;
  if (fstatat(to_dir, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(from_dir, from.c_str(), to_dir, to.c_str());
}

std::int16_t RenameError(int error) {
  switch (error) {
    case EXDEV: return dos::kNotSameDevice;
    case ENOTEMPTY: return dos::kAccessDenied;
    default: return IsSpaceError(error) ? dos::kDiskFull : FromErrno(error);
  }
}

}  // namespace

FileMove::~FileMove() { Reset(); }

void FileMove::Reset() {
  if (from_dir_ >= 0) close(from_dir_);
  if (to_dir_ >= 0) close(to_dir_);
  from_dir_ = to_dir_ = -1;
  from_name_.clear();
  to_name_.clear();
  file_ = FileIdentity{};
  moved_ = false;
  source_refused_ = false;
}

std::int16_t FileMove::Move(FileServices& files, const FilePath& from, const FilePath& to) {
  Reset();
  if (const std::int16_t status = CheckName(from, NameUse::kExisting)) return status;
  if (const std::int16_t status = CheckName(to, NameUse::kNew)) return status;
  std::string from_host, to_host;
  bool exists = false;
  if (const std::int16_t status = ResolveExisting(files, from, Want::kRegular, from_host)) return status;
  if (const std::int16_t status = ResolveForCreate(files, to, to_host, exists)) return status;
  from_name_ = EntryOf(from_host);
  to_name_ = EntryOf(to_host);
  const std::string from_dir = DirName(from_host), to_dir = DirName(to_host);
  // The directories are held from here on: what the rename and an undo act on is what
  // was resolved and checked, whatever is renamed around them meanwhile.
  from_dir_ = open(from_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from_dir_ < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);
  to_dir_ = open(to_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (to_dir_ < 0) return errno == ENOENT ? dos::kPathNotFound : FromErrno(errno);

  struct stat source, file;
  if (fstatat(from_dir_, from_name_.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
  const bool link = S_ISLNK(source.st_mode);
  if (!link) {
    file = source;
  } else if (fstatat(from_dir_, from_name_.c_str(), &file, 0) != 0) {
    return FromErrno(errno);
  }
  // As for a copy and a delete: a read-only file stays where it is, and only files move.
  if (!S_ISREG(file.st_mode) || IsReadOnly(file)) return dos::kAccessDenied;

  struct stat from_dir_st, to_dir_st;
  if (fstat(from_dir_, &from_dir_st) != 0 || fstat(to_dir_, &to_dir_st) != 0) return FromErrno(errno);
  if (from_dir_st.st_dev != to_dir_st.st_dev) return dos::kNotSameDevice;
  if (!DirectoryTakesNames(from_dir)) {
    source_refused_ = true;
    return dos::kAccessDenied;
  }
  if (!DirectoryTakesNames(to_dir)) return dos::kAccessDenied;

  // A name that turns up between the look and the no-replace rename is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat existing;
    int result = -1;
    if (fstatat(to_dir_, to_name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnly(existing))) {
        return dos::kAccessDenied;
      }
      // The same file under another spelling or a second name: a rename would do nothing.
      if (SameInode(existing, source)) return dos::kAccessDenied;
      // A link would replace what may be the very file it names.
      if (link) return dos::kNotSameDevice;
      result = renameat(from_dir_, from_name_.c_str(), to_dir_, to_name_.c_str());
    } else if (errno != ENOENT) {
      return FromErrno(errno);
    } else {
      if (link && !LinkLeadsThereToo(from_dir_, from_name_, to_dir_, file)) return dos::kNotSameDevice;
      result = RenameNoReplace(from_dir_, from_name_, to_dir_, to_name_);
      if (result != 0 && errno == EEXIST) continue;
    }
    if (result != 0) return RenameError(errno);
    fsync(to_dir_);
    if (!SameInode(from_dir_st, to_dir_st)) fsync(from_dir_);
    file_ = FileIdentity{source.st_dev, source.st_ino, source.st_size};
    moved_ = true;
    return dos::kOk;
  }
  return dos::kAccessDenied;
}

std::int16_t FileMove::Undo() {
  if (!moved_) return dos::kAccessDenied;
  struct stat now;
  if (fstatat(to_dir_, to_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != file_.device ||
      now.st_ino != file_.inode) {
    return dos::kAccessDenied;
  }
  if (RenameNoReplace(to_dir_, to_name_, from_dir_, from_name_) != 0) return RenameError(errno);
  fsync(from_dir_);
  fsync(to_dir_);
  moved_ = false;
  return dos::kOk;
}

}  // namespace quaylot
