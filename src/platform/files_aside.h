// SPDX-License-Identifier: MIT
// Inside the file services: new files written aside and published under their name in
// one step, so that no program ever sees a half-written file under a real name. Nothing
// outside src/platform/files*.cpp includes this.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace quaylot::files_detail {

// A file being written for the name `target` in the directory `dir_fd`.
struct AsideFile {
  int dir_fd = -1;
  std::string dir;     // the directory's host path
  std::string target;  // the entry name it gets
  std::string temp;    // its hidden temporary name; empty while it has none (O_TMPFILE)
};

// Opens `fd` for a new file that is to become `target_host`, with `mode` (less the
// umask). 5 when the directory takes no new names or `target_host` is a directory or a
// read-only file.
std::int16_t OpenAside(const std::string& target_host, mode_t mode, AsideFile& aside, int& fd);
// Flushes `fd` and names it `aside.target`: replacing what has that name (a link is
// replaced, never followed) or, without `replace`, refused with 5 when the name exists.
// The directory is flushed afterwards. On failure nothing is left under any name.
std::int16_t PublishAside(AsideFile& aside, int fd, bool replace);
// Removes the temporary name, if any, and closes the directory.
void DiscardAside(AsideFile& aside);

// A hidden name for a temporary file that tells which process made it, so that a later
// load can remove what a process that died left behind.
std::string TempFileName();
// Whether `name` is a temporary file's name whose process on this host is gone.
bool IsLeftoverTempName(std::string_view name);
// Whether `name` begins as a temporary file's name does (no process looked at).
bool LooksLikeTempName(std::string_view name);
// Removes the entry `name` of the directory `dir_fd` when it is a regular file left by
// a process that is gone, or one older than kTempFileLifetimeNs at `now_ns`.
void RemoveIfLeftover(int dir_fd, const char* name, std::int64_t now_ns);

}  // namespace quaylot::files_detail

namespace quaylot {
struct ByteFile::Aside {
  files_detail::AsideFile file;
};
}  // namespace quaylot
