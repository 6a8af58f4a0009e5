// SPDX-License-Identifier: MIT
#include "support/board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quaylot::testing {

// Builds a board in a temporary directory and points the process at it through the working
// directory and environment variables. The constructor and MapDrive keep the old values, and the
// destructor puts them back. That state belongs to the whole process, so boards that overlap must
// end in reverse order. The Write methods fill the directory with the configuration, lists and
// files a test needs, and the free functions find rescue files and format list lines.
TestBoard::TestBoard() {
  char buffer[PATH_MAX];
  // If this fails, old_cwd_ stays empty and the destructor does not change directory.
  if (getcwd(buffer, sizeof buffer) != nullptr) old_cwd_ = buffer;
  if (chdir(dir_.Path().c_str()) != 0) throw std::runtime_error("cannot enter the test board");
  if (const char* old = std::getenv("QUAYLOT_JOURNAL")) old_journal_ = old;
  setenv("QUAYLOT_JOURNAL", JournalPath().c_str(), 1);
}

// The body runs before the TempDir members are destroyed, so the process has left the board's
// directory by then.
TestBoard::~TestBoard() {
  // An optional tells a variable that was unset from one that was set but empty.
  if (old_journal_) {
    setenv("QUAYLOT_JOURNAL", old_journal_->c_str(), 1);
  } else {
    unsetenv("QUAYLOT_JOURNAL");
  }
  if (!drive_variable_.empty()) {
    if (old_drive_) setenv(drive_variable_.c_str(), old_drive_->c_str(), 1);
    else unsetenv(drive_variable_.c_str());
  }
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
    // Nothing more to do: the next test changes directory itself.
  }
}

// Only one variable and one old value are kept, so a second call would lose what the first one
// saved.
void TestBoard::MapDrive(char letter) {
  drive_variable_ = std::string("QUAYLOT_DRIVE_") + static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (const char* old = std::getenv(drive_variable_.c_str())) old_drive_ = old;
  setenv(drive_variable_.c_str(), dir_.Path().c_str(), 1);
}

std::string TestBoard::DirText(std::string_view relative) const {
  std::string text = dir_.Path(relative);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void TestBoard::WriteConfig(const std::vector<std::string>& active, const std::string& sale,
                            const std::string& extra_lines) {
  std::string config = "LISTFILE FILES.BBS\r\n";
  for (const std::string& dir : active) {
    dir_.MakeDir(dir);
    config += "SYSDIR " + dir_.Path(dir) + "\r\n";
  }
  dir_.MakeDir(sale);
  config += "SALEDIR " + dir_.Path(sale) + "\r\n";
  // Added as it stands, so the caller supplies the line ends.
  config += extra_lines;
  dir_.Write("QLT.DAT", config);
}

void TestBoard::WriteList(std::string_view dir, const std::vector<std::string>& lines,
                          std::string_view list_name) const {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  dir_.Write(std::string(dir) + "/" + std::string(list_name), bytes);
}

void TestBoard::WriteFile(std::string_view relative, std::size_t size, int year, int month, int day) const {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  dir_.Write(relative, bytes);
  // The date is set last, because writing the file would change it.
  SetLocalDate(dir_.Path(relative), year, month, day);
}

std::vector<std::string> TestBoard::ReadLines(std::string_view relative) const {
  return ReadCrLfLines(dir_.Path(relative));
}

// Looks only at regular files directly in the folder, in no particular order; a missing folder
// gives an empty result.
std::vector<std::filesystem::path> RescueFiles(const std::filesystem::path& state_home) {
  std::vector<std::filesystem::path> found;
  const std::filesystem::path dir = state_home / "quaylot";
  if (!std::filesystem::exists(dir)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  return found;
}

std::string Entry(std::string_view name, std::string_view description) {
  std::string line(name);
  // Pads or cuts to 13: an 8-character name gets 5 blanks, and a 15-character one loses its last
  // 2.
  line.resize(13, ' ');
  return line + std::string(description);
}

}  // namespace quaylot::testing
