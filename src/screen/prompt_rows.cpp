// SPDX-License-Identifier: MIT
#include "screen/prompt_rows.h"

#include <algorithm>
#include <string>

#include "list/list_file.h"
#include "screen/screens.h"
#include "state/screen_layout.h"
#include "text/text.h"

namespace quaylot {
namespace {
// Shows prompts, load messages and notices in the prompt rows and reads yes/no answers. A plain
// notice is wiped after its delay. One that names a path stays: its texts are kept in HeldNotice
// and PromptRowsHeld is set, so that it can be drawn again until ReleasePromptRows drops it and
// clears the rows. ShowListFailure picks between the two kinds.
constexpr int kPromptWidth = region::kPromptRows.right - region::kPromptRows.left + 1;
constexpr int kNoticeMs = 1000;
}  // namespace

// Leaves the prompt window selected, which WritePrompt relies on for its column and row.
void ClearPromptRows(Program& program) {
  SelectPromptWindow(program);
  program.screen().ClrScr();
}

void WritePrompt(Program& program, int column, std::string_view text) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(column, 2);
  screen.Write(text);
  SetColour(screen, Colour::kText);
}

// Waits for a key. Only "Y" in either case means yes; the key stays in LastKey in upper case.
bool ReadYesNo(Program& program) {
  const std::uint8_t key = program.console.ReadKey();
  // The scan code of an extended key is part of the same press; it must not be taken
  // for a letter (Shift-F6 sends the scan code of "Y").
  if (key == 0) program.console.ReadKey();
  program.LastKey = static_cast<std::uint8_t>(UpperCase(std::string(1, static_cast<char>(key)))[0]);
  return program.LastKey == 'Y';
}

void ShowLoadStatus(Program& program, LoadStatus status) {
  Screen& screen = program.screen();
  screen.Window(region::kPromptRows);
  screen.GotoXY(29, 1);
  SetColour(screen, Colour::kBusy);
  screen.Write(std::string(status == LoadStatus::kSorting ? "Sorting " : "Reading ") +
               UpperCase(program.Settings.ListFileName) + "....");
  screen.GotoXY(29, 1);
  SetColour(screen, Colour::kText);
  program.console.Present();
}

void ShowNotice(Program& program, std::string_view text, int column, bool clear) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  if (clear) {
    SetColour(screen, Colour::kText);
    screen.ClrScr();
  }
  // Keeps the width passed to FitWithMark from going below zero, which would turn into a huge
  // size_t.
  column = std::clamp(column, 1, kPromptWidth);
  SetColour(screen, Colour::kNotice);
  screen.GotoXY(column, 2);
  // The last cell of the window's last row would scroll it; a text cut there (a long
  // path in it) ends with "~".
  screen.Write(FitWithMark(text, static_cast<std::size_t>(kPromptWidth - column)));
  program.console.Delay(kNoticeMs);
  SetColour(screen, Colour::kText);
  screen.ClrScr();
}

namespace {

void DrawNoticeNaming(Program& program, std::string_view text, std::string_view path) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  SetColour(screen, Colour::kText);
  screen.ClrScr();
  SetColour(screen, Colour::kNotice);
  // One cell short of the full width, so that the window's last cell is never written.
  const auto room = static_cast<std::size_t>(kPromptWidth - 1);
  screen.GotoXY(1, 1);
  screen.Write(text.substr(0, room));
  screen.GotoXY(1, 2);
  // A long path loses its beginning, as the file name is at its end: with room for 12,
  // /home/u/file.txt becomes ".../file.txt".
  screen.Write(path.size() <= room ? std::string(path) : "..." + std::string(path.substr(path.size() - (room - 3))));
  SetColour(screen, Colour::kText);
}

}  // namespace

void ShowNoticeNaming(Program& program, std::string_view text, std::string_view path) {
  DrawNoticeNaming(program, text, path);
  program.console.Delay(kNoticeMs);
  // Stored as strings of their own, because ShowHeldNotice needs the texts after the caller's
  // views may be gone.
  program.HeldNotice = HeldNoticeRecord{std::string(text), std::string(path)};
  program.PromptRowsHeld = true;
}

void ShowHeldNotice(Program& program) {
  // An empty text means that no notice is held.
  if (program.HeldNotice.Text.empty()) return;
  DrawNoticeNaming(program, program.HeldNotice.Text, program.HeldNotice.Path);
  program.PromptRowsHeld = true;
  ReturnToListWindow(program);
}

void ReleasePromptRows(Program& program) {
  // Without a held notice the rows and the selected window are left alone.
  if (!program.PromptRowsHeld) return;
  program.PromptRowsHeld = false;
  program.HeldNotice = {};
  ClearPromptRows(program);
  ReturnToListWindow(program);
}

void ShowListFailure(Program& program, const ListResult& result) {
  // Tested before ok(), so a rescue file is reported whatever the result says. A good result
  // without one shows nothing.
  if (!result.rescue_path.empty()) {
    program.Rescues.push_back(
        RescueRecord{ListFileOf(program, program.CurrentDir).Text(), result.rescue_path, {}});
    ShowNoticeNaming(program, result.Notice(), result.rescue_path);
  } else if (!result.ok()) {
    ShowNotice(program, result.Notice());
  }
}

}  // namespace quaylot
