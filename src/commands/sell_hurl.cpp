#include "commands/sell_hurl.h"

#include <string>

#include "text/text.h"
#include "commands/copy_progress.h"
#include "commands/entry_rules.h"
#include "commands/target_dir.h"
#include "list/copy_file.h"
#include "list/line_store.h"
#include "list/list_append.h"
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
// when the one before it worked, so a failure never loses the file or its line. The
// target list stays locked from the line's append to the source's delete, so that a
// second Quaylot never writes it in between; and a move that cannot finish is taken
// back, line and copy, so that a second try does not list the file twice.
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
  FileIdentity copy, read;
  CopyFileShowingProgress(program, source, destination, program.EntryName, &copy, &read);
  if (!program.CopyOk) {
    ShowInvalidPath(program);
    return;
  }
  // A list that does not exist yet is made by the append.
  ListLinesAppend append;
  std::int16_t status = append.Lock(program.files, target_list);
  if (status == dos::kOk && append.NoRoomFor(1)) {
    ShowNotice(program, "ABORTING! The target list file already has 512 lines....");
    return;
  }
  if (status == dos::kOk) status = append.Append({line.substr(0, 79)});
  if (status != dos::kOk) {
    ShowNotice(program, "ABORTING! Copied, but not added to the target list: " + DosReasonText(status) + "....");
    return;
  }
  // Another program may have removed or replaced the copy meanwhile: then the source
  // is the only copy there is.
  if (!StillHolds(program.files, destination, copy)) {
    append.Undo();
    ShowNotice(program, "ABORTING! The copy is gone from the target; the source stays....");
    return;
  }
  // Nor is the source name deleted when it now holds more than was copied (an upload
  // still coming in) or another file (a new upload of the same name).
  std::int16_t found_status = dos::kOk;
  if (!StillLeadsTo(program.files, source, read)) {
    if (const auto found = FindFile(program.files, source, found_status)) {
      if (StillLeadsTo(program.files, source, FileIdentity{read.device, read.inode, found->size})) {
        // The source is whole where it was: the move is taken back.
        const bool taken_back =
            append.Undo() == dos::kOk && DeleteIfStillHolds(program.files, destination, copy) == dos::kOk;
        ShowNotice(program, taken_back ? "ABORTING! The source changed during the copy; move taken back...."
                                       : "ABORTING! The source changed during the copy; the copy stays....");
      } else {
        // The copy is all that is left of the file that was copied.
        ShowNotice(program, "ABORTING! The source was replaced during the copy; both stay....");
      }
      return;
    }
  }
  if (const std::int16_t deleted = DeleteFile(program.files, source); deleted != dos::kOk) {
    if (FindFile(program.files, source, found_status)) {
      const bool taken_back = append.Undo() == dos::kOk && DeleteIfStillHolds(program.files, destination, copy) == dos::kOk;
      ShowNotice(program, "ABORTING! The source cannot be deleted: " + DosReasonText(deleted) +
                              (taken_back ? "; move taken back...." : "; the copy stays...."));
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
