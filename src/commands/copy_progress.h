// SPDX-License-Identifier: MIT
// How far a long copy has got, on the prompt rows: the bytes copied and a bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "list/copy_file.h"
#include "state/program.h"

namespace quaylot::file_commands {

// Copies of files up to this size finish too soon to need a display.
inline constexpr std::int64_t kProgressThreshold = std::int64_t{4} << 20;
inline constexpr int kProgressBarCells = 30;
// The screen shows the copy's state this often at most: the figure is seen to move, and
// a slow link is not filled with repaints.
inline constexpr std::int64_t kProgressIntervalMs = 100;

class CopyProgressDisplay {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic

  CopyProgressDisplay(Program& program, std::string_view name, Clock clock = {});

  // Draws the state of the copy when the file is long enough and the figure has moved
  // on, and presents it: at once the first time, then kProgressIntervalMs apart, and
  // when the copy is complete. The caller's window, cursor and colours stay as they were.
  void Update(std::int64_t copied, std::int64_t total);
  bool Shown() const { return shown_; }

 private:
  void DrawBar(std::int64_t copied, std::int64_t total);

  Program& program_;
  std::string name_;
  Clock clock_;
  bool shown_ = false;
  std::int64_t last_permille_ = -1;
  std::int64_t presented_ms_ = 0;
};

// CopyFile with the display on the prompt rows; the caller redraws or clears them after.
// `made` receives the copy's identity, `read` the source's with the bytes copied.
void CopyFileShowingProgress(Program& program, const FilePath& source, const FilePath& destination,
                             std::string_view name, FileIdentity* made = nullptr, FileIdentity* read = nullptr);

}  // namespace quaylot::file_commands
