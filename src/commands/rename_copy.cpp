// SPDX-License-Identifier: MIT
#include "commands/rename_copy.h"

#include <algorithm>
#include <string>

#include "text/text.h"
#include "commands/entry_rules.h"
#include "commands/listed_copy.h"
#include "commands/sell_hurl.h"
#include "commands/target_dir.h"
#include "editor/line_editor.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/files.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {

using namespace file_commands;

namespace {
constexpr std::size_t kKeptDescription = 65;
}  // namespace

void ShowSameName(Program& program) {
  ShowNotice(program, "ABORTING! Cannot rename file to the same name....", 13, false);
}

void RenameEntry(Program& program) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(35, 2);
  screen.Write("<RENAME>");
  SetColour(screen, Colour::kText);
  if (CurrentHasNoFile(program)) {
    // The label stays until the prompt rows are next cleared.
    ReturnToListWindow(program);
    return;
  }
  if (program.Settings.Sound) program.console.Tone(1500, 150);

  const std::int16_t n = program.ListView.Current;
  const std::string line = FetchLine(program, n);
  const std::string old_name(NameField(line));
  program.EntryName = old_name;
  const std::size_t desc_start = program.DescColumn > 0 ? program.DescColumn - 1u : 0u;
  const std::string rest = desc_start < line.size() ? line.substr(desc_start, kKeptDescription) : std::string();

  ReturnToListWindow(program);
  SetColour(screen, Colour::kText);
  const int row = n - program.ListView.Top + 1;
  const std::string typed = EditLine(program, program.EntryName, 1, row, 12, EditMode::kPrompt);
  const std::string new_name = typed.empty() ? old_name : UpperCase(TrimTrailingBlanks(typed)).substr(0, kNameFieldWidth);

  // A field overtyped with blanks names no file, and a name that would make the line free
  // text or hidden, or holds a control byte (a colour code, a graphics character below
  // 32), leaves the line without its file: refused like any name the file system does
  // not take, without a notice.
  const bool unlistable = !new_name.empty() && (IsNonFileLine(new_name) || new_name.front() == '.' ||
                                                std::any_of(new_name.begin(), new_name.end(), [](char c) {
                                                  return static_cast<unsigned char>(c) < 32;
                                                }));
  const std::int16_t status =
      new_name.empty() || unlistable ? dos::kInvalidName
                       : RenameFile(program.files, FilePath::Entry(program.CurrentDir, old_name),
                                    FilePath::Entry(program.CurrentDir, new_name));
  if (status == dos::kOk) {
    program.ListChanged = true;
    StoreLine(program, PadRight(new_name, desc_start) + rest, n);
    AdvanceCursor(program);
    DrawFileScreen(program);
    SetColour(screen, Colour::kText);
    CursorToCurrentRow(program);
  } else if (dos::DosCode(status) == dos::kAccessDenied) {
    ShowSameName(program);
  }
  SelectListWindow(program);
  ShowCurrentEntry(program);
}

void CopyEntry(Program& program) {
  if (CurrentHasNoFile(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  program.CopyTarget = AskTargetDirectory(program, "Copy " + line.substr(0, kNameFieldWidth) + " to: ", program.CopyTarget);
  if (IsNoTarget(program, program.CopyTarget)) {
    ClearPromptRows(program);
  } else {
    program.EntryName = NameField(line);
    const std::string target = program.CopyTarget.str();
    const FilePath destination = FilePath::Entry(target, program.EntryName);
    // Copying over the target's own list file would lose that list.
    if (NamesListFile(program.files, destination, ListFileOf(program, target))) {
      ShowInvalidPath(program);
    } else if (CopyListedFile(program, FilePath::Entry(program.CurrentDir, program.EntryName), destination,
                              program.EntryName)) {
      ClearPromptRows(program);
      SelectListWindow(program);
      AdvanceCursor(program);
      DrawFileScreen(program);
    }
  }
  ReturnToListWindow(program);
  SetColour(program.screen(), Colour::kText);
}

}  // namespace quaylot
