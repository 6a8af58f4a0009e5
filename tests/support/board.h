// SPDX-License-Identifier: MIT
// A real board in a temporary directory for tests: QLT.DAT, directories with list
// files and files of given sizes and dates, with the process working in it.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quaylot::testing {

class TestBoard {
 public:
  // Makes the directory and changes into it; the old working directory comes back
  // when the board goes.
  TestBoard();
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  const TempDir& dir() const { return dir_; }
  std::string Path(std::string_view relative = "") const { return dir_.Path(relative); }
  // The journal file of the acts made on this board (QUAYLOT_JOURNAL while it lives).
  std::string JournalPath() const { return journal_dir_.Path("journal"); }

  // Maps drive `letter` to the board's directory (QUAYLOT_DRIVE_X), so that paths such as
  // C:\BBS\UTILS name board directories and read the same on every machine. The old
  // mapping comes back when the board goes (one drive per board).
  void MapDrive(char letter);
  // A QLT.DAT naming LISTFILE FILES.BBS, the given ACTIVE directories (relative names
  // become absolute paths inside the board) and SALEDIR `sale`, plus extra lines.
  void WriteConfig(const std::vector<std::string>& active, const std::string& sale = "sale",
                   const std::string& extra_lines = "");
  // Writes a list file: the lines joined with CR LF, with a final CR LF.
  void WriteList(std::string_view dir, const std::vector<std::string>& lines,
                 std::string_view list_name = "FILES.BBS") const;
  // A file of `size` bytes (a repeating pattern) with the given local modification date.
  void WriteFile(std::string_view relative, std::size_t size, int year = 1991, int month = 3, int day = 5) const;
  std::string Read(std::string_view relative) const { return dir_.Read(relative); }
  bool Exists(std::string_view relative) const { return dir_.Exists(relative); }
  // The lines of a file split at CR LF (a last line without CR LF included).
  std::vector<std::string> ReadLines(std::string_view relative) const;
  // The absolute directory text of a board directory, as QLT.DAT names it (upper case).
  std::string DirText(std::string_view relative) const;

 private:
  TempDir dir_;
  // The journal of the acts made on this board, beside it (so that the board's
  // directories hold only what the test put there).
  TempDir journal_dir_;
  std::optional<std::string> old_journal_;
  std::string old_cwd_;
  std::string drive_variable_;
  std::optional<std::string> old_drive_;
};

// The rescue files Quaylot wrote with `state_home` as its XDG_STATE_HOME (the pending
// copies' folder aside).
std::vector<std::filesystem::path> RescueFiles(const std::filesystem::path& state_home);

// A list line: the name padded to 13 columns, then the description.
std::string Entry(std::string_view name, std::string_view description);

}  // namespace quaylot::testing
