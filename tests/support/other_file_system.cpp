// SPDX-License-Identifier: MIT
#include "support/other_file_system.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;

// The device number tells file systems apart. 0 stands for a path that cannot be examined, which
// the constructor takes as absent.
dev_t DeviceOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Once per process: mounts made after this are the process's own and go with it.
void OwnMountNamespace() {
  // The static keeps the first outcome, so a failed attempt is not repeated. Making the tree
  // private matters because a new namespace can still pass its mounts on to the old one.
  static const bool done = [] {
    if (unshare(CLONE_NEWNS) != 0) return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  static_cast<void>(done);
}

}  // namespace

OtherFileSystem::OtherFileSystem(std::uint64_t bytes, Size size) {
  const fs::path temp = fs::temp_directory_path();
  struct statvfs room {};
  // Free space is blocks times block size: 262144 blocks of 4096 bytes just meet the default of 1
  // GiB. The tests stop at the first that fails, so `room` is read only once statvfs has filled
  // it.
  if (size == Size::kAtLeast && DeviceOf("/dev/shm") != 0 && DeviceOf("/dev/shm") != DeviceOf(temp) &&
      access("/dev/shm", W_OK) == 0 && statvfs("/dev/shm", &room) == 0 &&
      static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize >= bytes) {
    dir_ = std::make_unique<TempDir>("/dev/shm");
    return;
  }
  // On failure dir_ stays null, which is what ok() reports, and why_not_ has been set by Mount.
  if (!Mount(bytes)) return;
  dir_ = std::make_unique<TempDir>(mount_point_);
}

bool OtherFileSystem::Mount(std::uint64_t bytes) {
  if (geteuid() != 0) {
    why_not_ = "no other file system: /dev/shm is none here (or too small), and mounting a tmpfs needs root";
    return false;
  }
  std::string point = (fs::temp_directory_path() / "qlt-mount-XXXXXX").string();
  if (mkdtemp(point.data()) == nullptr) {
    why_not_ = "no mount point: " + std::string(std::strerror(errno));
    return false;
  }
  OwnMountNamespace();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
    rmdir(point.c_str());
    return false;
  }
  // Recorded only after the mount succeeded, so the destructor never unmounts a directory that was
  // not mounted.
  mount_point_ = point;
  return true;
}

OtherFileSystem::~OtherFileSystem() {
  // The temporary directory lies inside the mount, so it has to go before the mount does.
  dir_.reset();
  if (!mount_point_.empty()) {
    umount2(mount_point_.c_str(), MNT_DETACH);
    rmdir(mount_point_.c_str());
  }
}

void OtherFileSystem::Take(const std::string& dir) const {
  const fs::path there = Path(fs::path(dir).filename().string());
  fs::remove_all(there);  // what an earlier Take of the same name left
  fs::create_directories(there);
  fs::copy(dir, there, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The dates go with the files, as a move would keep them.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Setting the time through a link would change the file it points to.
    if (entry.is_symlink()) continue;
    fs::last_write_time(there / fs::relative(entry.path(), dir), entry.last_write_time());
  }
  // The original must be gone before the link can take its name.
  fs::remove_all(dir);
  fs::create_directory_symlink(there, dir);
}

}  // namespace quaylot::testing
