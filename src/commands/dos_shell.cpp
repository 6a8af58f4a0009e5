// SPDX-License-Identifier: MIT
#include "commands/dos_shell.h"

#include <string>

#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/process.h"
#include "screen/credits.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {

// Nothing needs swapping here: the interpreter runs beside the program, whose memory
// stays where it is, so the swap steps come down to their messages.
void ShellToDos(Program& program) {
  if (program.ListChanged) {
    ShowListFailure(program, SaveList(program));
    // The save failed and the operator has been told: the changes exist only in
    // memory, so the shell (after which the list is read again) must not start.
    if (program.ListChanged) {
      ReturnToListWindow(program);
      return;
    }
  }
  Screen& screen = program.screen();
  screen.Window(region::kWholeScreen);
  SetColour(screen, Colour::kText);
  screen.ClrScr();
  screen.WriteLn("Shelling to DOS-- type EXIT to return to Quaylot....");
  screen.WriteLn(kBannerCreditSwap);
  screen.WriteLn("Swapping " + std::to_string(HeapInUse()) + " bytes to EMS");

  program.console.Suspend();
  RunProgram(CommandInterpreter());
  program.console.Resume();

  // The list is read again from the disk, since files may have come and gone.
  program.ListLoaded = false;
  ShowLoadStatus(program, LoadStatus::kReading);
  const ListResult reloaded = LoadList(program, program.CurrentDir);
  ShowListFailure(program, reloaded);
  if (!reloaded.ok()) {
    // The store still holds the old lines, which the disk may no longer match: none of
    // them may be shown or saved. Back to the directory menu.
    program.ListChanged = false;
    ShowNotice(program, "ABORTING! Cannot load " + program.CurrentDir.str() + "\\" +
                            program.Settings.ListFileName.str() + " again....");
    ReturnToListWindow(program);
    program.MenuState = Menu::kDirectories;
    program.ListView.LineCount = 0;
    return;
  }
  ResetView(program);
  DrawFileScreen(program);
  SetColour(screen, Colour::kText);
  CursorToCurrentRow(program);
}

}  // namespace quaylot
