// SPDX-License-Identifier: MIT
#include "platform/mount_table.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/files_cache.h"
#include "platform/files_resolve.h"

namespace quaylot {
namespace {

// Fields are separated by single blanks; blanks, tabs, new lines and backslashes in
// paths are written as \ and three octal digits.
std::string Unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Turns /mnt/my\040disk into "/mnt/my disk". All three digits must lie within the field; a
    // backslash without them is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        text.push_back(static_cast<char>(std::strtol(std::string(digits).c_str(), nullptr, 8)));
        // Steps over the digits; the loop's own increment steps over the backslash.
        i += 3;
        continue;
      }
    }
    text.push_back(field[i]);
  }
  return text;
}

// The pieces are views into `line`, so they last only as long as its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    // A blank at the front means an empty field, which is dropped.
    if (blank != 0) fields.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return fields;
}

// Whether the mount point `mount` is `path` or a directory above it.
bool Holds(std::string_view mount, std::string_view path) {
  // The root needs its own case: the test below wants a slash right after the mount point, and in
  // "/home" the character after "/" is "h".
  if (mount == "/") return !path.empty() && path.front() == '/';
  // "/home" holds "/home" and "/home/a" but not "/homes", because the match must end at a slash or
  // at the path's end.
  return path.substr(0, mount.size()) == mount && (path.size() == mount.size() || path[mount.size()] == '/');
}

}  // namespace

// A line that does not parse is skipped and the rest are still read. The order of the table is
// kept, and MountHolding relies on it.
std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // ID, parent ID, major:minor, root, mount point, options, optional fields, "-",
    // type, source, super options.
    const std::vector<std::string_view> fields = Fields(line);
    // Six fixed fields, the dash, type and source make nine; the optional fields may be absent.
    if (fields.size() < 9) continue;
    // The number of optional fields varies, so the dash is searched for. In "41 28 8:3 / /home rw
    // shared:5 - ext4 /dev/sda3 rw" it is field 7, which puts the type at 8 and the source at 9.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 1 >= fields.size()) continue;
    const std::string_view numbers = fields[2];
    const std::size_t colon = numbers.find(':');
    if (colon == std::string_view::npos) continue;
    char* rest = nullptr;
    const std::string major_text(numbers.substr(0, colon)), minor_text(numbers.substr(colon + 1));
    const unsigned long major_number = std::strtoul(major_text.c_str(), &rest, 10);
    // The number must fill its whole text. An empty one is refused separately, as strtoul would
    // give 0 for it.
    if (major_text.empty() || *rest != '\0') continue;
    const unsigned long minor_number = std::strtoul(minor_text.c_str(), &rest, 10);
    if (minor_text.empty() || *rest != '\0') continue;
    MountEntry mount;
    mount.device = makedev(major_number, minor_number);
    mount.mount_point = Unescaped(fields[4]);
    mount.type = Unescaped(fields[dash + 1]);
    if (dash + 2 < fields.size()) mount.source = Unescaped(fields[dash + 2]);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

// The choice falls in three steps: the deepest mount of the device above the path, else the
// device's last mount anywhere, else the deepest mount above the path on any device.
std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& mounts, std::uint64_t device,
                                       std::string_view real_path) {
  const MountEntry* same_device = nullptr;  // the last of the device, above the path or not
  const MountEntry* best_of_device = nullptr;
  const MountEntry* best_of_any = nullptr;
  for (const MountEntry& mount : mounts) {
    const bool above = Holds(mount.mount_point, real_path);
    if (mount.device == device) {
      same_device = &mount;
      // For /home/a, "/home" beats "/" by length. Equal lengths here mean the same mount point,
      // and there the later line wins, as a later mount covers the earlier one.
      if (above && (best_of_device == nullptr || mount.mount_point.size() >= best_of_device->mount_point.size())) {
        best_of_device = &mount;
      }
    }
    if (above && (best_of_any == nullptr || mount.mount_point.size() >= best_of_any->mount_point.size())) {
      best_of_any = &mount;
    }
  }
  const MountEntry* found = best_of_device != nullptr ? best_of_device : same_device != nullptr ? same_device : best_of_any;
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<MountEntry> MountOfDirectory(FileServices& files, std::string_view dir) {
  std::string host;
  if (files_detail::ResolveDirectory(files, dir, host) != dos::kOk) return std::nullopt;
  // The table lists resolved paths, so symbolic links must be gone before comparing. An empty host
  // path stands for the current directory.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(host.empty() ? "." : host.c_str(), nullptr),
                                                         &std::free);
  struct stat st;
  if (real == nullptr || stat(real.get(), &st) != 0) return std::nullopt;
  // Read once per operation: a check asks it for every area.
  files_detail::OperationMemo* memo = files.names().Operation();
  std::string read;
  // Within an operation the text is kept in its memo, and empty means not read yet. Outside one, a
  // local string takes its place and the table is read on each call.
  std::string& text = memo != nullptr ? memo->mount_info : read;
  if (text.empty()) {
    std::ifstream table("/proc/self/mountinfo");
    if (!table) return std::nullopt;
    text.assign(std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>());
  }
  return MountHolding(ParseMountInfo(text), static_cast<std::uint64_t>(st.st_dev), real.get());
}

bool LocksStayOnOneMachine(std::string_view type) {
  // sshfs passes no lock to the server: each client's locks are its own.
  constexpr std::array<std::string_view, 1> kLocalLocks{"fuse.sshfs"};
  for (std::string_view known : kLocalLocks) {
    // The whole type must match: plain "fuse" is not enough.
    if (type == known) return true;
  }
  return false;
}

}  // namespace quaylot
