// SPDX-License-Identifier: MIT
#include "commands/undo_key.h"

#include "commands/undo_act.h"
#include "list/list_file.h"
#include "list/list_result.h"
#include "list/list_saver.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

// Takes the first act UndoableActs offers for the current directory, asks about it on the prompt
// rows and hands it to UndoAct. The list passes between them by way of the disk: unsaved changes
// are written before the undo, and the list is loaded again after it, even when the undo failed.
// Every path ends in ReturnToListWindow.
constexpr int kPromptColumn = 29;
constexpr std::size_t kSummaryRoom = 40;

void Tell(Program& program, const std::string& text) {
  ShowNotice(program, text);
  ReturnToListWindow(program);
}

// The time as the journal has it, without its seconds' zone mark: "2027-01-03 04:12".
std::string ShortTime(const std::string& time) {
  if (time.size() < 16) return time;
  // In "2027-01-03T04:12:55Z" characters 0 to 9 are the date and 11 to 15 the time, giving
  // "2027-01-03 04:12 UTC".
  return time.substr(0, 10) + " " + time.substr(11, 5) + " UTC";
}

}  // namespace

std::string ActOrigin(const JournalAct& act) {
  return "Last change here: " + ShortTime(act.time) + " by " + act.user + "@" + act.host;
}

void UndoLastAct(Program& program) {
  std::int16_t status = dos::kOk;
  const std::vector<JournalEntry> entries = LoadJournal(status);
  if (status != dos::kOk) {
    Tell(program, "ABORTING! The journal cannot be read: " + DosReasonText(status) + "....");
    return;
  }
  const std::vector<const JournalEntry*> acts = UndoableActs(entries, program.CurrentDir.str());
  if (acts.empty()) {
    Tell(program, "Nothing here to undo....");
    return;
  }
  // Refers into `entries`, which must therefore outlive the call to UndoAct.
  const JournalEntry& entry = *acts.front();
  // An act that a crash cut short is undone as far as it was made.
  const std::string summary = (ActSummary(entry.act) + (entry.done ? "" : " (cut short)")).substr(0, kSummaryRoom);
  WritePrompt(program, kPromptColumn, "Undo " + summary + " ?");
  Screen& screen = program.screen();
  screen.GotoXY(1, 1);
  screen.Write(ActOrigin(entry.act).substr(0, 78));
  const bool confirmed = ReadYesNo(program);
  program.LastKey = ' ';
  if (!confirmed) {
    ClearPromptRows(program);
    ReturnToListWindow(program);
    return;
  }
  // The list goes to the disk first: the undo reads it there.
  if (program.ListChanged) {
    ShowListFailure(program, SaveList(program));
    // Still set means the save did not go through; going on would lose the unsaved lines in the
    // reload.
    if (program.ListChanged) {
      ReturnToListWindow(program);
      return;
    }
  }
  const UndoOutcome outcome = UndoAct(program, entry, false);
  const std::string dir = program.CurrentDir.str();
  const ListResult reloaded = LoadList(program, dir);
  FitViewToList(program);
  DrawFileScreen(program);
  // Shown after the redraw, which would otherwise paint over it.
  if (!reloaded.ok()) ShowListFailure(program, reloaded);
  // Reported only after the reload, since an undo can fail with some files or lists already put
  // back.
  if (!outcome.undone) {
    Tell(program, "ABORTING! Cannot undo " + summary + ": " + outcome.reason + "....");
    return;
  }
  // A rescue file takes precedence: any notes are then not shown.
  if (!outcome.rescue_path.empty()) {
    program.Rescues.push_back(RescueRecord{ListFileOf(program, dir).Text(), outcome.rescue_path, {}});
    ShowNoticeNaming(program, "WARNING! Another program changed the same lines; the undone list went to:",
                     outcome.rescue_path);
  } else if (!outcome.notes.empty()) {
    Tell(program, "Undone; " + outcome.notes.front() + "....");
    return;
  } else {
    ClearPromptRows(program);
  }
  ReturnToListWindow(program);
}

}  // namespace quaylot
