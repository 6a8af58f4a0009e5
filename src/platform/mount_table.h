// SPDX-License-Identifier: MIT
// The file systems that directories sit on, from the kernel's mount table: on a share
// whose locks do not reach other machines, two machines that write one list lose
// each other's lines however carefully each of them locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace quaylot {

struct MountEntry {
  std::uint64_t device = 0;  // as stat() gives it for the files on the mount
  std::string mount_point;   // where it is mounted, as a host path
  std::string type;          // "ext4", "nfs4", "fuse.sshfs", ...
  std::string source;        // what is mounted ("host:/dir", "/dev/sda1")
};

// The mounts of a text in the form of /proc/self/mountinfo, in its order; a line that
// is not of that form is passed over.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount that holds the file at the host path `real_path` (no links in it) whose
// device is `device`: of the mounts of that device, the one with the longest mount
// point above the path (the last of them when a mount hides another); without one of
// that device (a file system that gives its parts devices of their own), the mount with
// the longest mount point above the path.
std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& mounts, std::uint64_t device,
                                       std::string_view real_path);

// The mount that holds the DOS-style directory `dir`, from /proc/self/mountinfo;
// nullopt when the directory or the table cannot be read.
std::optional<MountEntry> MountOfDirectory(FileServices& files, std::string_view dir);

// Whether the file system type is known to keep its locks on one machine: a lock taken
// through one client is not seen by another (sshfs).
bool LocksStayOnOneMachine(std::string_view type);

}  // namespace quaylot
