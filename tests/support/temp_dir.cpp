// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/text.h"

namespace quaylot::testing {

// Makes a uniquely named directory with mkdtemp, lets a test fill and inspect it, and deletes the
// tree when the object goes. Relative names resolve against path_, which the constructor sets and
// the other methods only read. The free functions work on any path: the line readers build on each
// other, from raw bytes to CR LF lines to trimmed lines.
TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "qlt-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests make files read-only on purpose; give the owner write access back so the
  // whole tree can go.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Links are left alone because chmod follows them and could change a file outside the tree. A
    // directory gets its mode back before the next increment tries to enter it.
    if (!it->is_symlink(error)) chmod(it->path().c_str(), it->is_directory(error) ? 0755 : 0644);
  }
  // The walk visits only what is inside, so the root needs its own chmod.
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::Path(std::string_view relative) const {
  if (relative.empty()) return path_.string();
  return (path_ / std::filesystem::path(std::string(relative))).string();
}

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path file = path_ / std::filesystem::path(std::string(relative));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string TempDir::Read(std::string_view relative) const { return ReadFileBytes(Path(relative)); }

bool TempDir::Exists(std::string_view relative) const {
  std::error_code error;
  // symlink_status does not follow a link, so a link whose target is gone still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(Path(relative), error));
}

void TempDir::MakeDir(std::string_view relative) const { std::filesystem::create_directories(Path(relative)); }

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  // "a\r\n" gives one line, since start reaches the size after it; "a\r\nb" gives two, and an
  // empty file none.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> ReadTrimmedLines(const std::filesystem::path& path) {
  std::vector<std::string> lines = ReadCrLfLines(path);
  for (std::string& line : lines) line = TrimTrailingBlanks(line);
  return lines;
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void SetLocalDate(const std::string& path, int year, int month, int day) {
  std::tm date{};
  // std::tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  // A negative value makes mktime work out whether daylight saving time holds on that date.
  date.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&date);
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace quaylot::testing
