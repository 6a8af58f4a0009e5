#include "commands/sell_hurl.h"

#include <string>

#include "text/text.h"
#include "commands/copy_progress.h"
#include "commands/entry_rules.h"
#include "commands/target_dir.h"
#include "list/copy_file.h"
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

// Copies the current entry's file into `target`, adds its line to the target's list,
// deletes the source and leaves the placeholder with `marker`. Each step runs only
// when the one before it worked, so a failure never loses the file or its line.
void MoveEntry(Program& program, const std::string& target, std::string_view marker) {
  const std::string line = FetchLine(program, program.ListView.Current);
  program.EntryName = NameField(line);
  const FilePath source = FilePath::Entry(program.CurrentDir, program.EntryName);
  const FilePath destination = FilePath::Entry(target, program.EntryName);
  const FilePath target_list = ListFileOf(program, target);

  if (NamesListFile(program.files, destination, target_list)) {
    ShowInvalidPath(program);
    return;
  }
  if (ListIsFull(program.files, target_list)) {
    ShowNotice(program, "ABORTING! The target list file already has 512 lines....");
    return;
  }
  CopyFileShowingProgress(program, source, destination, program.EntryName);
  if (!program.CopyOk) {
    ShowInvalidPath(program);
    return;
  }
  std::string text = line.substr(0, 79) + "\r\n";
  if (EndsInsideALine(program.files, target_list)) text = "\r\n" + text;
  if (const std::int16_t status = AppendToTextFile(program.files, target_list, text); status != dos::kOk) {
    ShowNotice(program, "ABORTING! Copied, but not added to the target list: " + DosReasonText(status) +
                            "....");
    return;
  }
  if (const std::int16_t status = DeleteFile(program.files, source); status != dos::kOk) {
    std::int16_t found_status = dos::kOk;
    if (FindFile(program.files, source, found_status)) {
      ShowNotice(program, "ABORTING! Copied, but the source cannot be deleted: " + DosReasonText(status) +
                              "....");
      return;
    }
  }
  MarkCurrentRemoved(program, marker);
  AdvanceCursor(program);
  DrawFileScreen(program);
}

}  // namespace

void ShowInvalidPath(Program& program) { ShowNotice(program, "ABORTING! Invalid file name/path....", 22); }

void SellEntry(Program& program) {
  if (CurrentHasNoFile(program)) return;
  if (UpperCase(program.CurrentDir) == UpperCase(program.Settings.SaleDir)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  WritePrompt(program, 29, "Sell " + line.substr(0, kNameFieldWidth) + " ?");
  if (ReadYesNo(program)) {
    MoveEntry(program, program.Settings.SaleDir.str(), kSold);
  } else {
    ClearPromptRows(program);
  }
  program.LastKey = ' ';
  SelectListWindow(program);
  CursorToCurrentRow(program);
}

void HurlEntry(Program& program) {
  if (CurrentHasNoFile(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  program.HurlTarget = AskTargetDirectory(program, "Hurl " + line.substr(0, kNameFieldWidth) + " to: ", program.HurlTarget);
  if (IsNoTarget(program, program.HurlTarget)) {
    ClearPromptRows(program);
  } else {
    MoveEntry(program, program.HurlTarget.str(), kHurled);
  }
  SelectListWindow(program);
  CursorToCurrentRow(program);
  SetColour(program.screen(), Colour::kText);
}

}  // namespace quaylot
