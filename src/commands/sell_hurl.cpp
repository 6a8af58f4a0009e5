// SPDX-License-Identifier: MIT
#include "commands/sell_hurl.h"

#include <string>
#include <vector>

#include "text/text.h"
#include "board/act_journal.h"
#include "commands/entry_rules.h"
#include "commands/listed_copy.h"
#include "commands/target_dir.h"
#include "list/copy_file.h"
#include "list/line_store.h"
#include "list/list_append.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {

using namespace file_commands;

namespace {

// The notice for a line the target list did not take after the file went there: a
// renamed file is put back first (never over a file that took its name meanwhile); a
// copy stays in the target, beside the source.
// `journal` is marked done when the file stays moved.
CommandOutcome NotAdded(FileMove& move, bool renamed, const std::string& reason, ActJournal& journal) {
  if (!renamed) return CommandOutcome::Failed("ABORTING! Copied, but not added to the target list: " + reason + "....");
  if (move.Undo() == dos::kOk) {
    return CommandOutcome::Failed("ABORTING! Moved back, not added to the target list: " + reason + "....");
  }
  journal.Done();
  return CommandOutcome::Failed("ABORTING! Moved, but not added to the target list: " + reason + "....");
}

const CommandOutcome kTargetListFull = CommandOutcome::Failed("ABORTING! The target list file already has 512 lines....");

// A list that is not full yet but cannot take an entry with its continuation lines.
CommandOutcome NoRoomFor(std::size_t lines) {
  return CommandOutcome::Failed("ABORTING! The target list file has no room for the entry's " + std::to_string(lines) +
                                " lines....");
}

// Moves the current entry's file into `target`, adds its line to the target's list and
// leaves the placeholder with `marker`. Within one file system the move is a rename;
// across file systems it is a copy, and the source is deleted after the line is added.
// Each step runs only when the one before it worked, so a failure never loses the file
// or its line. The target list stays locked from the line's append to the source's
// delete, so that a second Quaylot never writes it in between; and a move that cannot
// finish is taken back, line and file, so that a second try does not list the file
// twice.
CommandOutcome MoveEntry(Program& program, const std::string& target, std::string_view marker, std::string_view act) {
  const std::string line = FetchLine(program, program.ListView.Current);
  program.EntryName = NameField(line);
  const FilePath source = FilePath::Entry(program.CurrentDir, program.EntryName);
  const FilePath destination = FilePath::Entry(target, program.EntryName);
  const FilePath target_list = ListFileOf(program, target);
  // The entry's line as the target list gets it, and with MULTILINE its continuation
  // lines as a save writes them.
  const std::int16_t carried = CarriedLines(program, program.ListView.Current);
  std::vector<std::string> moved_lines = {line.substr(0, 79)};
  for (std::int16_t i = 1; i <= carried; ++i) {
    moved_lines.push_back(SavedForm(FetchLine(program, static_cast<std::int16_t>(program.ListView.Current + i)), 1));
  }
  ActJournal journal(program, act, program.CurrentDir.str());
  const auto done = [&] {
    MarkCurrentRemoved(program, marker, carried);
    journal.Done();
    CommandOutcome outcome = CommandOutcome::Done();
    outcome.carried = carried;
    return outcome;
  };

  if (CommandOutcome checked = MoveTargetCheck(program, target); !checked.done()) return checked;
  journal.act().names = {program.EntryName.str()};
  journal.act().lists = {OpenListHunk(program, program.ListView.Current, {}, 1 + carried), AppendedHunk(target, moved_lines)};
  journal.act().files = {FileGoing(program, JournalFile::How::kMove, source, destination)};
  journal.Begin();
  // Every way out below that leaves the file moved marks the act done; the others leave
  // it unmarked, and an act begun and not marked counts as one that changed nothing.
  FileMove move;
  const std::int16_t moved = move.Move(program.files, source, destination);
  const bool renamed = moved == dos::kOk;
  FileIdentity copy, read;
  if (moved == dos::kNotSameDevice) {
    if (CommandOutcome copied = CopyListedFile(program, source, destination, program.EntryName, &copy, &read);
        !copied.done()) {
      return copied;
    }
  } else if (move.SourceRefused()) {
    return CommandOutcome::Failed("ABORTING! The source cannot be moved: " + DosReasonText(moved) + "....");
  } else if (!renamed) {
    return InvalidPath();
  }
  // A list that does not exist yet is made by the append.
  ListLinesAppend append;
  std::int16_t status = append.Lock(program.files, target_list);
  if (status == dos::kOk && append.NoRoomFor(moved_lines.size())) {
    if (renamed && move.Undo() != dos::kOk) {
      journal.Done();
      return CommandOutcome::Failed("ABORTING! Moved, but not added to the target list: it has 512 lines....");
    }
    // An entry with continuation lines may not fit a list that is not full yet.
    return append.NoRoomFor(1) ? kTargetListFull : NoRoomFor(moved_lines.size());
  }
  if (status == dos::kOk) status = append.Append(moved_lines);
  if (status != dos::kOk) return NotAdded(move, renamed, DosReasonText(status), journal);
  // A renamed file is in its place already: nothing was copied, nothing is left to delete.
  if (renamed) return done();
  // Another program may have removed or replaced the copy meanwhile: then the source
  // is the only copy there is.
  if (!StillHolds(program.files, destination, copy)) {
    append.Undo();
    return CommandOutcome::Failed("ABORTING! The copy is gone from the target; the source stays....");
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
        return CommandOutcome::Failed(taken_back ? "ABORTING! The source changed during the copy; move taken back...."
                                                 : "ABORTING! The source changed during the copy; the copy stays....");
      }
      // The copy is all that is left of the file that was copied.
      return CommandOutcome::Failed("ABORTING! The source was replaced during the copy; both stay....");
    }
  }
  if (const std::int16_t deleted = DeleteFile(program.files, source); deleted != dos::kOk) {
    if (FindFile(program.files, source, found_status)) {
      const bool taken_back = append.Undo() == dos::kOk && DeleteIfStillHolds(program.files, destination, copy) == dos::kOk;
      return CommandOutcome::Failed("ABORTING! The source cannot be deleted: " + DosReasonText(deleted) +
                                    (taken_back ? "; move taken back...." : "; the copy stays...."));
    }
  }
  return done();
}

}  // namespace

void ShowInvalidPath(Program& program) { ShowOutcomeNotice(program, InvalidPath()); }

void SellEntry(Program& program) {
  if (SellRefusal(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  WritePrompt(program, 29, "Sell " + line.substr(0, kNameFieldWidth) + " ?");
  if (ReadYesNo(program)) {
    ShowCommandOutcome(program, SellWork(program));
  } else {
    ClearPromptRows(program);
  }
  program.LastKey = ' ';
  ReturnToListWindow(program);
}

void HurlEntry(Program& program) {
  if (NoFileRefusal(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  program.HurlTarget = AskTargetDirectory(program, "Hurl " + line.substr(0, kNameFieldWidth) + " to: ", program.HurlTarget);
  if (HurlRefusal(program, program.HurlTarget)) {
    ClearPromptRows(program);
  } else {
    ShowCommandOutcome(program, HurlWork(program, program.HurlTarget));
  }
  ReturnToListWindow(program);
  SetColour(program.screen(), Colour::kText);
}

namespace file_commands {

std::optional<std::string> SellRefusal(const Program& program) {
  if (auto no_file = NoFileRefusal(program)) return no_file;
  if (UpperCase(program.CurrentDir) == UpperCase(program.Settings.SaleDir)) {
    return std::string("a file cannot be sold from the SALE directory itself");
  }
  return std::nullopt;
}

std::optional<std::string> HurlRefusal(const Program& program, std::string_view target) {
  if (auto no_file = NoFileRefusal(program)) return no_file;
  return NoTargetRefusal(program, target);
}

CommandOutcome MoveTargetCheck(Program& program, std::string_view target) {
  const std::string name(NameField(FetchLine(program, program.ListView.Current)));
  const FilePath target_list = ListFileOf(program, target);
  if (NamesListFile(program.files, FilePath::Entry(target, name), target_list)) return InvalidPath();
  if (ListIsFull(program.files, target_list)) return kTargetListFull;
  const std::size_t lines = 1 + static_cast<std::size_t>(CarriedLines(program, program.ListView.Current));
  if (!ListHasRoomFor(program.files, target_list, lines)) return NoRoomFor(lines);
  return CommandOutcome::Done();
}

CommandOutcome SellWork(Program& program) {
  if (auto refused = SellRefusal(program)) return CommandOutcome::Silent(*refused);
  return MoveEntry(program, program.Settings.SaleDir.str(), kSold, "sell");
}

CommandOutcome HurlWork(Program& program, std::string_view target) {
  if (auto refused = HurlRefusal(program, target)) return CommandOutcome::Silent(*refused);
  return MoveEntry(program, std::string(target), kHurled, "hurl");
}

}  // namespace file_commands

}  // namespace quaylot
