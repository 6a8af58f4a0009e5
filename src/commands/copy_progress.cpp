#include "commands/copy_progress.h"

#include "screen/screens.h"

namespace quaylot::file_commands {

void CopyProgressDisplay::Update(std::int64_t copied, std::int64_t total) {
  if (total <= kProgressThreshold) return;
  if (copied < 0) copied = 0;
  if (copied > total) copied = total;
  const std::int64_t permille = copied * 1000 / total;
  if (permille == last_permille_) return;
  last_permille_ = permille;

  Screen& screen = program_.screen();
  const int left = screen.WindowLeft(), top = screen.WindowTop();
  const int right = screen.WindowRight(), bottom = screen.WindowBottom();
  const int column = screen.WhereX(), row = screen.WhereY();
  const std::uint8_t attr = screen.TextAttr();

  SelectPromptWindow(program_);
  if (!shown_) {
    shown_ = true;
    screen.TextBackground(0);
    screen.ClrScr();
    screen.TextColor(142);
    screen.GotoXY(1, 1);
    screen.Write("Copying " + name_ + "....");
  }
  const int filled = static_cast<int>(copied * kProgressBarCells / total);
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '\xDB');
  bar.append(static_cast<std::size_t>(kProgressBarCells - filled), '\xB0');
  bar += "] " + std::to_string(copied) + " of " + std::to_string(total) + " bytes";
  screen.TextColor(3);
  screen.TextBackground(0);
  screen.GotoXY(1, 2);
  screen.Write(bar.substr(0, 77));
  screen.ClrEol();

  screen.Window(left, top, right, bottom);
  screen.GotoXY(column, row);
  screen.SetTextAttr(attr);
  // A wait of no time shows the screen model: the copy itself reads no keys.
  program_.console.Delay(0);
}

void CopyFileShowingProgress(Program& program, const FilePath& source, const FilePath& destination,
                             std::string_view name) {
  CopyProgressDisplay display(program, name);
  CopyFile(program, source, destination,
           [&display](std::int64_t copied, std::int64_t total) { display.Update(copied, total); });
}

}  // namespace quaylot::file_commands
