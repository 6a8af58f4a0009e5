// SPDX-License-Identifier: MIT
#include "platform/rescue_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

// Keeps text as a new file in a per-user state directory and removes such a file again.
// WriteRescueFile makes the directory, builds a name from the label and the local time, and hands
// back the path that RemoveRescueFile later takes. The directory is worked out from the
// environment at each call, so both calls must see the same settings for the removal to happen.
constexpr std::size_t kLabelRoom = 60;

// Letters, digits, "." and "-" stay; runs of anything else become one "_".
std::string SafeName(std::string_view label) {
  std::string name;
  for (char c : label) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-';
    if (plain) {
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      // Added only behind something already kept, so "/a//b c" becomes "a_b_c".
      name.push_back('_');
    }
  }
  while (!name.empty() && (name.front() == '.' || name.front() == '_')) name.erase(0, 1);
  // The end is kept because the last parts of a path tell lists apart better than the first.
  if (name.size() > kLabelRoom) name = name.substr(name.size() - kLabelRoom);
  return name.empty() ? "list" : name;
}

// mkdir -p, each new level private to the user.
std::int16_t MakeDirectories(const std::string& dir) {
  if (dir.empty()) return dos::kPathNotFound;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? dos::kOk : dos::kPathNotFound;
  const std::string parent = DirName(dir);
  if (parent != dir && parent != "/" && parent != ".") {
    if (const std::int16_t status = MakeDirectories(parent)) return status;
  }
  // Another process may make the directory between the stat and this call, so EEXIST is no
  // failure.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FromErrno(errno);
  return dos::kOk;
}

}  // namespace

std::string RescueDirectory() {
  // The XDG rule: a relative XDG_STATE_HOME is ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return Join(state, "quaylot");
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  if (home.empty()) return {};
  return Join(home, ".local/state/quaylot");
}

std::int16_t WriteRescueFile(std::string_view label, std::string_view content, std::string& written) {
  const std::string dir = RescueDirectory();
  if (const std::int16_t status = MakeDirectories(dir)) return status;
  char stamp[32] = "0";
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) != nullptr) strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = Join(dir, SafeName(label) + "." + stamp);
  int fd = -1;
  std::string path;
  // O_EXCL keeps an earlier rescue from being overwritten: a second one with the same label in the
  // same second gets "-2", and so on up to "-999". Errors other than a taken name end the search
  // at once.
  for (int n = 1; n < 1000 && fd < 0; ++n) {
    path = n == 1 ? base : base + "-" + std::to_string(n);
    fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return FromErrno(errno, dos::kWriteFault);
  }
  if (fd < 0) return dos::kAccessDenied;
  std::size_t done = 0;
  std::int16_t status = WriteAll(fd, content.data(), content.size(), done);
  if (status == dos::kOk) status = SyncCode(fd);
  const std::int16_t closed = CloseCode(fd);
  // The first failure is the one reported; an error from closing counts only when writing and
  // flushing went well.
  if (status == dos::kOk) status = closed;
  if (status != dos::kOk) {
    unlink(path.c_str());
    return status;
  }
  // Flushes the directory entry, so that the new name also survives a power cut. A failure here is
  // not reported, since the content itself is already written.
  if (const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  written = path;
  return dos::kOk;
}

void RemoveRescueFile(const std::string& written) {
  const std::string dir = RescueDirectory();
  if (dir.empty() || DirName(written) != dir) return;
  unlink(written.c_str());
}

}  // namespace quaylot
