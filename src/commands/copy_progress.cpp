// SPDX-License-Identifier: MIT
#include "commands/copy_progress.h"

#include "platform/clock.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot::file_commands {

// Turns the byte counts of a running copy into a bar on the prompt rows. The copy's callback
// drives Update, which drops small files and unchanged figures, has DrawBar change the screen
// model, and then decides by the clock whether to present it.
CopyProgressDisplay::CopyProgressDisplay(Program& program, std::string_view name, Clock clock)
    : program_(program), name_(name), clock_(clock ? std::move(clock) : Clock(MonotonicMs)) {}

void CopyProgressDisplay::Update(std::int64_t copied, std::int64_t total) {
  if (total <= kProgressThreshold) return;
  if (copied < 0) copied = 0;
  if (copied > total) copied = total;
  // The threshold test above keeps `total` positive, so the division is defined. Half copied gives
  // 500, and a figure of 0 still counts as new at first because `last_permille_` starts at -1.
  const std::int64_t permille = copied * 1000 / total;
  if (permille == last_permille_) return;
  last_permille_ = permille;
  // Taken before DrawBar sets `shown_`, so that the first drawing is presented whatever the clock
  // says.
  const bool first = !shown_;

  Screen& screen = program_.screen();
  {
    // The copy goes on where it was: the bar is drawn in passing.
    const ScreenStateGuard keep(screen);
    DrawBar(copied, total);
  }
  // The screen model always holds the latest figure; the terminal is shown it at a pace.
  const std::int64_t now = clock_();
  if (first || copied == total || now - presented_ms_ >= kProgressIntervalMs) {
    presented_ms_ = now;
    program_.console.Present();
  }
}

void CopyProgressDisplay::DrawBar(std::int64_t copied, std::int64_t total) {
  Screen& screen = program_.screen();
  SelectPromptWindow(program_);
  if (!shown_) {
    shown_ = true;
    screen.TextBackground(0);
    screen.ClrScr();
    SetColour(screen, Colour::kBusy);
    screen.GotoXY(1, 1);
    screen.Write("Copying " + name_ + "....");
  }
  // Rounds down to whole cells: half copied fills 15 of 30. Update's clamping keeps both counts
  // from going negative, which the casts below would turn into huge lengths.
  const int filled = static_cast<int>(copied * kProgressBarCells / total);
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '\xDB');
  bar.append(static_cast<std::size_t>(kProgressBarCells - filled), '\xB0');
  bar += "] " + std::to_string(copied) + " of " + std::to_string(total) + " bytes";
  SetColour(screen, Colour::kText);
  screen.GotoXY(1, 2);
  screen.Write(bar.substr(0, 77));
  screen.ClrEol();
}

void CopyFileShowingProgress(Program& program, const FilePath& source, const FilePath& destination,
                             std::string_view name, FileIdentity* made, FileIdentity* read) {
  CopyProgressDisplay display(program, name);
  CopyFile(
      program, source, destination,
      [&display, &program](std::int64_t copied, std::int64_t total) {
        display.Update(copied, total);
        return !program.console.EndRequested();
      },
      made, read);
}

}  // namespace quaylot::file_commands
