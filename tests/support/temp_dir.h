// SPDX-License-Identifier: MIT
// A real temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot::testing {

class TempDir {
 public:
  TempDir();
  // In `parent` instead of the system's temporary directory.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `relative` inside the directory, as text.
  std::string Path(std::string_view relative = "") const;
  // Writes a file (creating its parent directories) with exactly these bytes.
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Gives a file the modification and access time of noon on that local date.
void SetLocalDate(const std::string& path, int year, int month, int day);

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// The lines of a file split at CR LF (a last line without CR LF included).
std::vector<std::string> ReadCrLfLines(const std::filesystem::path& path);
// The same without the blanks at each line's end (the saver pads entries with them).
std::vector<std::string> ReadTrimmedLines(const std::filesystem::path& path);
// The names of everything in a directory, hidden ones included, sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir);

}  // namespace quaylot::testing
