// SPDX-License-Identifier: MIT
#include "commands/sell_hurl.h"

#include <string>

#include "text/text.h"
#include "board/act_journal.h"
#include "commands/entry_rules.h"
#include "commands/listed_copy.h"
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

// The notice for a line the target list did not take after the file went there: a
// renamed file is put back first (never over a file that took its name meanwhile); a
// copy stays in the target, beside the source.
// `stays` tells whether the file stays moved.
std::string NotAddedNotice(FileMove& move, bool renamed, const std::string& reason, bool& stays) {
  stays = false;
  if (!renamed) return "ABORTING! Copied, but not added to the target list: " + reason + "....";
  if (move.Undo() == dos::kOk) return "ABORTING! Moved back, not added to the target list: " + reason + "....";
  stays = true;
  return "ABORTING! Moved, but not added to the target list: " + reason + "....";
}

// Moves the current entry's file into `target`, adds its line to the target's list and
// leaves the placeholder with `marker`. Within one file system the move is a rename;
// across file systems it is a copy, and the source is deleted after the line is added.
// Each step runs only when the one before it worked, so a failure never loses the file
// or its line. The target list stays locked from the line's append to the source's
// delete, so that a second Quaylot never writes it in between; and a move that cannot
// finish is taken back, line and file, so that a second try does not list the file
// twice.
void MoveEntry(Program& program, const std::string& target, std::string_view marker, std::string_view act) {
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
  ActJournal journal(program, act, program.CurrentDir.str());
  journal.act().names = {program.EntryName.str()};
  journal.act().lists = {OpenListHunk(program, program.ListView.Current, {}), AppendedHunk(target, {line.substr(0, 79)})};
  JournalFile file;
  file.from = source.Text();
  file.to = destination.Text();
  NoteFileState(program, source, file);
  journal.act().files = {file};
  journal.Begin();
  // Every way out below that leaves the file moved marks the act done; the others leave
  // it unmarked, and an act begun and not marked counts as one that changed nothing.
  FileMove move;
  const std::int16_t moved = move.Move(program.files, source, destination);
  const bool renamed = moved == dos::kOk;
  FileIdentity copy, read;
  if (moved == dos::kNotSameDevice) {
    if (!CopyListedFile(program, source, destination, program.EntryName, &copy, &read)) return;
  } else if (move.SourceRefused()) {
    ShowNotice(program, "ABORTING! The source cannot be moved: " + DosReasonText(moved) + "....");
    return;
  } else if (!renamed) {
    ShowInvalidPath(program);
    return;
  }
  // A list that does not exist yet is made by the append.
  ListLinesAppend append;
  std::int16_t status = append.Lock(program.files, target_list);
  if (status == dos::kOk && append.NoRoomFor(1)) {
    const bool stays = renamed && move.Undo() != dos::kOk;
    if (stays) journal.Done();
    ShowNotice(program, stays ? "ABORTING! Moved, but not added to the target list: it has 512 lines...."
                              : "ABORTING! The target list file already has 512 lines....");
    return;
  }
  if (status == dos::kOk) status = append.Append({line.substr(0, 79)});
  if (status != dos::kOk) {
    bool stays = false;
    const std::string notice = NotAddedNotice(move, renamed, DosReasonText(status), stays);
    if (stays) journal.Done();
    ShowNotice(program, notice);
    return;
  }
  // A renamed file is in its place already: nothing was copied, nothing is left to delete.
  if (renamed) {
    MarkCurrentRemoved(program, marker);
    journal.Done();
    AdvanceCursor(program);
    DrawFileScreen(program);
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
  journal.Done();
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
    MoveEntry(program, program.Settings.SaleDir.str(), kSold, "sell");
  } else {
    ClearPromptRows(program);
  }
  program.LastKey = ' ';
  ReturnToListWindow(program);
}

void HurlEntry(Program& program) {
  if (CurrentHasNoFile(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  program.HurlTarget = AskTargetDirectory(program, "Hurl " + line.substr(0, kNameFieldWidth) + " to: ", program.HurlTarget);
  if (IsNoTarget(program, program.HurlTarget)) {
    ClearPromptRows(program);
  } else {
    MoveEntry(program, program.HurlTarget.str(), kHurled, "hurl");
  }
  ReturnToListWindow(program);
  SetColour(program.screen(), Colour::kText);
}

}  // namespace quaylot
