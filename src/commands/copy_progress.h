// How far a long copy has got, on the prompt rows: the bytes copied and a bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "list/copy_file.h"
#include "state/program.h"

namespace quaylot::file_commands {

// Copies of files up to this size finish too soon to need a display.
inline constexpr std::int64_t kProgressThreshold = std::int64_t{4} << 20;
inline constexpr int kProgressBarCells = 30;

class CopyProgressDisplay {
 public:
  CopyProgressDisplay(Program& program, std::string_view name) : program_(program), name_(name) {}

  // Draws the state of the copy when the file is long enough and the figure has moved
  // on; the caller's window, cursor and colours stay as they were.
  void Update(std::int64_t copied, std::int64_t total);
  bool Shown() const { return shown_; }

 private:
  void DrawBar(std::int64_t copied, std::int64_t total);

  Program& program_;
  std::string name_;
  bool shown_ = false;
  std::int64_t last_permille_ = -1;
};

// CopyFile with the display on the prompt rows; the caller redraws or clears them after.
// `made` receives the copy's identity.
void CopyFileShowingProgress(Program& program, const FilePath& source, const FilePath& destination,
                             std::string_view name, FileIdentity* made = nullptr);

}  // namespace quaylot::file_commands
