// SPDX-License-Identifier: MIT
// The least that opening an area costs any program, whatever it keeps: its list file read
// whole, one pass of getdents64 over its directory into a buffer that keeps nothing, and
// one fstatat for each listed file, by the name the file has on disk (which the floor is
// given, where a program has to find it).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace quaylot::bench {

// The directory entries read through `dir`, an open directory.
inline std::size_t ListDirectory(int dir) {
  static std::vector<char> buffer(256 * 1024);
  std::size_t entries = 0;
  for (ssize_t n; (n = getdents64(dir, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t at = 0; at < n; ++entries) at += reinterpret_cast<const dirent64*>(buffer.data() + at)->d_reclen;
  }
  return entries;
}

// The bytes of `name` in `dir`, read whole.
inline std::size_t ReadWhole(int dir, const std::string& name) {
  static std::vector<char> buffer(64 * 1024);
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the floor cannot open " + name);
  std::size_t bytes = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::size_t>(n);
  close(fd);
  return bytes;
}

// Opens the area at `path`: reads `list` whole (unless it is empty), the directory once,
// and stats each of `on_disk`. Throws when one of them is not there.
inline void OpenAreaFloor(const std::string& path, const std::string& list, const std::vector<std::string>& on_disk) {
  struct Directory {
    int fd;
    ~Directory() {
      if (fd >= 0) close(fd);
    }
  } dir{open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) throw std::runtime_error("the floor cannot open " + path);
  if ((!list.empty() && ReadWhole(dir.fd, list) == 0) || ListDirectory(dir.fd) == 0) {
    throw std::runtime_error("the floor read nothing");
  }
  for (const std::string& name : on_disk) {
    struct stat st;
    if (fstatat(dir.fd, name.c_str(), &st, 0) != 0) throw std::runtime_error("the floor cannot stat " + name);
  }
}

}  // namespace quaylot::bench
