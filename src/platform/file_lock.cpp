// SPDX-License-Identifier: MIT
#include "platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <optional>

#include "platform/clock.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

constexpr int kRetryMs = 5;
// A list replaced again and again while we open it (each time between our open and our
// lock) is given up on after this many tries.
constexpr int kMaxReopens = 50;

// File systems whose flock(2) is made of the same locks as fcntl's (Linux's NFS client
// sends both to the server as byte-range locks; SMB and AFS clients do the same): there
// the fcntl lock keeps flock users out already, and taking both would make Quaylot wait
// for itself.
bool FlockIsFcntl(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS_SUPER_MAGIC
    case 0xFF534D42:  // CIFS_SUPER_MAGIC
    case 0xFE534D42:  // SMB2_SUPER_MAGIC
    case 0x517B:      // SMB_SUPER_MAGIC
    case 0x5346414F:  // OPENAFS_SUPER_MAGIC
    case 0x6B414653:  // AFS_FS_MAGIC (kAFS)
      return true;
    default:
      return false;
  }
}

// ENOENT and ESTALE from a call on a name or a descriptor: the file was replaced
// meanwhile (on a network file system the old one is gone at once).
bool Replaced(int error) { return error == ENOENT || error == ESTALE; }

// An open-file-description lock where the kernel has them (it is not given up when
// another descriptor of the same file is closed, nor shared with the process's other
// descriptors), else a classic one. 0, or the errno.
int TryFcntlLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return errno;
  lock.l_pid = 0;
  return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

}  // namespace

std::int64_t files_detail::BirthTime(int fd) {
  struct statx st {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) != 0 || (st.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

std::int16_t FileLock::Acquire(FileServices& files, const FilePath& path, int wait_ms) {
  Release();
  const std::int64_t deadline = MonotonicMs() + wait_ms;
  for (int reopens = 0; reopens < kMaxReopens;) {
    bool again = false;
    std::int16_t status = Open(files, path, deadline, again);
    if (status == dos::kOk && !again && !device_) {
      status = Lock(deadline, again);
      // The holder before us may have replaced the file (an editor writes a new one and
      // renames it over the list, under its lock): the locks must be on the file that
      // has the name now.
      if (status == dos::kOk && !again) again = !StillNamed(files, path);
      // The holder before us may have made the list read-only: it is refused as at the open.
      if (status == dos::kOk && !again && HeldReadOnly()) status = dos::kAccessDenied;
    }
    if (again) {
      Release();
      ++reopens;
      continue;
    }
    if (status != dos::kOk) {
      Release();
      return status;
    }
    if (!device_) {
      TakeLease();
      RepairInterrupted();
      TakeLease();  // the repair's write gave it up
    }
    return dos::kOk;
  }
  return dos::kLockViolation;
}

std::int16_t FileLock::Open(FileServices& files, const FilePath& path, std::int64_t deadline, bool& again) {
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  named_ = host;
  if (const std::int16_t status = FollowOwnedLinks(host)) return status;
  int fd = -1;
  for (;;) {
    fd = open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) break;
    const int error = errno;
    // Another program's lease: it gives the file up at once, being asked.
    if (error == EWOULDBLOCK && MonotonicMs() < deadline) {
      SleepMs(kRetryMs);
      continue;
    }
    if (error == EWOULDBLOCK) return dos::kLockViolation;
    // Replaced meanwhile, or a link now stands where the file was: looked up again.
    if (Replaced(error) || error == ELOOP) {
      again = true;
      return dos::kOk;
    }
    // Not ours to write (an upload processor's list that we may only read), or on a file
    // system mounted read-only, which the notice names.
    return FromErrno(error);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    if (Replaced(error)) {
      again = true;
      return dos::kOk;
    }
    return FromErrno(error);
  }
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    device_ = true;
  } else if (!S_ISREG(st.st_mode) || IsReadOnly(st)) {
    close(fd);
    return dos::kAccessDenied;
  }
  fd_ = fd;
  host_ = host;
  return dos::kOk;
}

std::int16_t FileLock::Lock(std::int64_t deadline, bool& again) {
  bool use_flock = !FlockIsFcntl(fd_);
  for (;;) {
    int error = TryFcntlLock(fd_, F_WRLCK);
    if (error == 0) {
      if (!use_flock || flock(fd_, LOCK_EX | LOCK_NB) == 0) return dos::kOk;
      error = errno;
      if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) {
        // A file system without flock: no flock(1) user can lock it either.
        use_flock = false;
        continue;
      }
      // Never one lock held while waiting for the other: a program that takes them the
      // other way round would wait for us while we wait for it.
      TryFcntlLock(fd_, F_UNLCK);
    }
    if (Replaced(error)) {
      again = true;
      return dos::kOk;
    }
    if (error != EAGAIN && error != EACCES && error != EWOULDBLOCK && error != EINTR) return FromErrno(error);
    if (MonotonicMs() >= deadline) return dos::kLockViolation;
    SleepMs(kRetryMs);
  }
}

bool FileLock::HeldReadOnly() const {
  struct stat st;
  return fstat(fd_, &st) == 0 && IsReadOnly(st);
}

bool FileLock::StillNamed(FileServices& files, const FilePath& path) {
  // The name as it was found (a link followed): a file renamed over it shows there. When
  // it is gone, the name is looked up again (another spelling may hold the list now).
  struct stat named, held;
  if (stat(named_.c_str(), &named) != 0) {
    std::string host;
    if (ResolveExisting(files, path, Want::kRegular, host) != dos::kOk || FollowOwnedLinks(host) != dos::kOk ||
        stat(host.c_str(), &named) != 0) {
      return false;
    }
  }
  return fstat(fd_, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void FileLock::Release() {
  DropLease();
  if (fd_ >= 0) close(fd_);  // gives both locks up
  fd_ = -1;
  device_ = false;
  host_.clear();
}

FileIdentity FileLock::Identity() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return FileIdentity{st.st_dev, st.st_ino, st.st_size};
}

bool FileLock::TakeLease() {
  if (fd_ < 0 || device_ || lease_) return lease_;
  // Another process's open sends SIGIO where an owner is set for it, whose default
  // would end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGIO, &ignore, &sigio_);
  // Granted on a local file system to the file's owner (or with CAP_LEASE), while no
  // other process has the file open.
  if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
    lease_ = true;
  } else {
    sigaction(SIGIO, &sigio_, nullptr);
  }
  return lease_;
}

void FileLock::DropLease() {
  if (!lease_) return;
  fcntl(fd_, F_SETLEASE, F_UNLCK);
  lease_ = false;
  sigaction(SIGIO, &sigio_, nullptr);
}

std::int16_t FileLock::ReadAll(std::string& bytes) {
  bytes.clear();
  if (fd_ < 0) return dos::kReadFault;
  if (device_) return dos::kAccessDenied;  // no text: it may never end
  struct stat st;
  if (fstat(fd_, &st) == 0 && st.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), kMaxListBytes) + 1);
  }
  char block[65536];
  for (;;) {
    const ssize_t n = pread(fd_, block, sizeof block, static_cast<off_t>(bytes.size()));
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
      if (bytes.size() > kMaxListBytes) return dos::kAccessDenied;
    } else if (n == 0) {
      return dos::kOk;
    } else if (errno != EINTR) {
      return dos::kReadFault;
    }
  }
}

std::int16_t FileLock::WriteDevice(std::string_view content) {
  if (fd_ < 0 || !device_) return dos::kWriteFault;
  std::size_t written = 0;
  return WriteAll(fd_, content.data(), content.size(), written);
}

std::int16_t FileLock::Remove() {
  struct stat named, held;
  if (fd_ < 0 || lstat(host_.c_str(), &named) != 0 || fstat(fd_, &held) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return dos::kAccessDenied;
  }
  return unlink(host_.c_str()) == 0 ? dos::kOk : FromErrno(errno);
}

// Under the locks, a writer that is alive and writes has them: a copy found now is of a
// write that ended before it was whole.
void FileLock::RepairInterrupted() {
  struct stat st;
  if (fstat(fd_, &st) != 0 || !HasPendingWrite(st.st_dev, st.st_ino)) return;
  const std::optional<PendingWrite> pending = LoadPendingWrite(st.st_dev, st.st_ino);
  if (!pending || !WriterEnded(pending->writer)) return;
  // A copy made for another file that had this inode before: the birth time tells where
  // the file system keeps one; else the path must be the one written.
  const std::int64_t born = BirthTime(fd_);
  const bool same_file = born != 0 && pending->born_ns != 0 ? born == pending->born_ns : pending->host == host_;
  std::string now;
  if (!same_file) {
    DropPendingWrite(st.st_dev, st.st_ino);
  } else if (ReadAll(now) == dos::kOk) {
    if (const std::optional<std::string> whole = WholeAgain(*pending, now)) {
      Write(now, *whole);  // with a copy of its own, which takes this one's place
    } else {
      DropPendingWrite(st.st_dev, st.st_ino);
    }
  }
}

void RepairInterruptedWrite(FileServices& files, const FilePath& path) {
  std::string host;
  struct stat st;
  if (ResolveExisting(files, path, Want::kRegular, host, &st) != dos::kOk) return;
  // A name that is a link, or that was found without case, is followed to its file.
  if ((st.st_mode == 0 || S_ISLNK(st.st_mode)) && FollowOwnedLinks(host, &st) != dos::kOk) return;
  if (!S_ISREG(st.st_mode) || !HasPendingWrite(st.st_dev, st.st_ino)) return;
  FileLock lock;
  lock.Acquire(files, path);
}

}  // namespace quaylot
