#include "commands/line_notice.h"

#include "screen/screens.h"

namespace quaylot {

void FlashLineCommandNotice(Program& program, std::string_view text) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  screen.TextColor(3);
  screen.TextBackground(0);
  screen.ClrScr();
  screen.TextColor(12);
  screen.GotoXY(1, 2);
  // Column 78 is the window's edge: a glyph there would scroll the prompt rows.
  screen.Write(text.substr(0, 77));
  program.console.Delay(1000);
  screen.TextColor(3);
  screen.ClrScr();
  SelectListWindow(program);
  CursorToCurrentRow(program);
}

}  // namespace quaylot
