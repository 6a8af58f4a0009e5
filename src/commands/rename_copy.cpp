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
#include "board/act_journal.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {

using namespace file_commands;

namespace {
// The number of description characters a renamed line keeps; text beyond them is cut off.
constexpr std::size_t kKeptDescription = 65;
}  // namespace

void ShowSameName(Program& program) { ShowOutcomeNotice(program, SameName()); }

// Handles only the screen: the name is edited on the entry's own row, and RenameWork gets the
// typed text and does the checks, the file and the line.
void RenameEntry(Program& program) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(35, 2);
  screen.Write("<RENAME>");
  SetColour(screen, Colour::kText);
  if (NoFileRefusal(program)) {
    // The label stays until the prompt rows are next cleared.
    ReturnToListWindow(program);
    return;
  }
  if (program.Settings.Sound) program.console.Tone(1500, 150);

  const std::int16_t n = program.ListView.Current;
  program.EntryName = NameField(FetchLine(program, n));
  ReturnToListWindow(program);
  SetColour(screen, Colour::kText);
  const int row = n - program.ListView.Top + 1;
  const std::string typed = EditLine(program, program.EntryName, 1, row, 12, EditMode::kPrompt);
  const CommandOutcome outcome = RenameWork(program, typed);
  if (outcome.done()) {
    AdvanceCursor(program);
    DrawFileScreen(program);
    SetColour(screen, Colour::kText);
    CursorToCurrentRow(program);
  } else {
    ShowOutcomeNotice(program, outcome);
  }
  // A notice leaves the prompt window selected, so the list window has to be selected again before
  // the entry is shown.
  SelectListWindow(program);
  ShowCurrentEntry(program);
}

void CopyEntry(Program& program) {
  if (NoFileRefusal(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  // The previous target is passed in and the answer replaces it, so it is kept for the next copy
  // even when this one is refused or fails.
  program.CopyTarget = AskTargetDirectory(program, "Copy " + line.substr(0, kNameFieldWidth) + " to: ", program.CopyTarget);
  if (NoTargetRefusal(program, program.CopyTarget)) {
    ClearPromptRows(program);
  } else if (const CommandOutcome outcome = CopyWork(program, program.CopyTarget); outcome.done()) {
    ClearPromptRows(program);
    SelectListWindow(program);
    AdvanceCursor(program);
    DrawFileScreen(program);
  } else {
    ShowOutcomeNotice(program, outcome);
  }
  ReturnToListWindow(program);
  SetColour(program.screen(), Colour::kText);
}

namespace file_commands {

CommandOutcome SameName() {
  CommandOutcome outcome = CommandOutcome::Failed("ABORTING! Cannot rename file to the same name....", 13);
  // The rows are not cleared first. From column 13 the 49 characters reach column 61, which covers
  // the RENAME label at columns 35 to 42.
  outcome.clear = false;
  return outcome;
}

std::string RenamedName(std::string_view old_name, std::string_view typed) {
  // The test for empty comes before the trim: an empty field gives the old name, but a field of
  // blanks gives an empty name, which NewNameRefusal turns down. "foo.zip  " gives "FOO.ZIP".
  return typed.empty() ? std::string(old_name) : UpperCase(TrimTrailingBlanks(typed));
}

std::optional<std::string> NewNameRefusal(std::string_view new_name) {
  // A field overtyped with blanks names no file, and a name that would make the line free
  // text or hidden, or holds a control byte (a colour code, a graphics character below
  // 32), or does not fit the name field, leaves the line without its file: refused like
  // any name the file system does not take, without a notice.
  const bool unlistable = new_name.empty() || new_name.size() > kNameFieldWidth || IsNonFileLine(new_name) ||
                          new_name.front() == '.' || std::any_of(new_name.begin(), new_name.end(), [](char c) {
                            // The cast matters where char is signed: a byte of 128 or more would
                            // be negative there and pass for a control byte.
                            return static_cast<unsigned char>(c) < 32;
                          });
  if (unlistable) return std::string("no name a list line can hold");
  return std::nullopt;
}

CommandOutcome RenameWork(Program& program, std::string_view typed) {
  if (auto refused = NoFileRefusal(program)) return CommandOutcome::Silent(*refused);
  const std::int16_t n = program.ListView.Current;
  const std::string line = FetchLine(program, n);
  const std::string old_name(NameField(line));
  program.EntryName = old_name;
  // DescColumn counts from 1, so column 15 gives index 14. The test for 0 keeps the unsigned
  // subtraction from wrapping round to a huge index.
  const std::size_t desc_start = program.DescColumn > 0 ? program.DescColumn - 1u : 0u;
  // substr throws when its start lies past the end, so a line too short to reach the description
  // gives an empty rest.
  const std::string rest = desc_start < line.size() ? line.substr(desc_start, kKeptDescription) : std::string();
  const std::string new_name = RenamedName(old_name, typed);

  // Refused before the journal is opened, so such a name leaves no act behind.
  if (auto refused = NewNameRefusal(new_name)) return CommandOutcome::Silent(*refused);
  const FilePath from = FilePath::Entry(program.CurrentDir, old_name);
  const FilePath to = FilePath::Entry(program.CurrentDir, new_name);
  // Padding the name up to desc_start keeps the description in its column: a name of 10 characters
  // with desc_start 14 gets 4 blanks. Whatever stood between the old name and the description
  // becomes blank. The line is built this early because the journal records it before the rename.
  const std::string renamed_line = PadRight(new_name, desc_start) + rest;
  ActJournal journal(program, "rename", program.CurrentDir.str());
  journal.act().names = {old_name, new_name};
  journal.act().lists = {OpenListHunk(program, n, {SavedForm(renamed_line, 0)})};
  journal.act().files = {FileGoing(program, JournalFile::How::kMove, from, to)};
  // Begin comes before the file is touched and Done after the line is stored. The two failure
  // returns in between leave the act unmarked, as neither the file nor the list has changed by
  // then.
  journal.Begin();
  const std::int16_t status = RenameFile(program.files, from, to);
  // An unchanged name is not caught beforehand; it goes to RenameFile like any other, and this
  // status alone brings up the notice.
  if (dos::DosCode(status) == dos::kAccessDenied) return SameName();
  if (status != dos::kOk) return CommandOutcome::Silent("the file cannot be renamed: " + DosReasonText(status));
  program.ListChanged = true;
  // The line changes only once the file has its new name, so after a failed rename the list still
  // names the file as it is.
  StoreLine(program, renamed_line, n);
  journal.Done();
  return CommandOutcome::Done();
}

CommandOutcome CopyWork(Program& program, std::string_view target_text) {
  // CopyEntry has made both checks already; they are repeated so that the work also holds for a
  // caller that has not.
  if (auto refused = NoFileRefusal(program)) return CommandOutcome::Silent(*refused);
  if (auto refused = NoTargetRefusal(program, target_text)) return CommandOutcome::Silent(*refused);
  program.EntryName = NameField(FetchLine(program, program.ListView.Current));
  const std::string target(target_text);
  const FilePath destination = FilePath::Entry(target, program.EntryName);
  // Copying over the target's own list file would lose that list.
  if (NamesListFile(program.files, destination, ListFileOf(program, target))) return InvalidPath();
  // What the undo of a copy deletes is the copy, and only while it is as it was made.
  const FilePath source = FilePath::Entry(program.CurrentDir, program.EntryName);
  ActJournal journal(program, "copy", program.CurrentDir.str());
  journal.act().names = {program.EntryName.str()};
  // Only the file is recorded, with no list hunk, since a copy changes neither the current list
  // nor the target's.
  journal.act().files = {FileGoing(program, JournalFile::How::kCopy, source, destination)};
  journal.Begin();
  CommandOutcome copied = CopyListedFile(program, source, destination, program.EntryName);
  // A copy that was not made leaves the act unmarked, and its outcome goes back to the caller with
  // the notice to show.
  if (copied.done()) journal.Done();
  return copied;
}

}  // namespace file_commands
}  // namespace quaylot
