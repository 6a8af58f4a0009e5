// SPDX-License-Identifier: MIT
#include "commands/erase_clean.h"

#include <string>
#include <vector>

#include "board/act_journal.h"
#include "commands/entry_rules.h"
#include "commands/file_disposal.h"
#include "commands/command_outcome.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "platform/trash_can.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"

namespace quaylot {

using namespace file_commands;

namespace {

enum class ListRead { kOk, kFailed, kTooLong };

// The whole SALE list, read before anything is deleted, so that a list the store
// cannot hold or a read that fails halfway never leads to a list written back short.
ListRead ReadSaleList(TextReader& reader, std::vector<std::string>& lines) {
  do {
    std::string line;
    if (!reader.ReadLine(line)) {
      if (reader.Status() != dos::kOk) return ListRead::kFailed;
      line.clear();  // an empty file still yields one empty line
    }
    lines.push_back(std::move(line));
    if (lines.size() > static_cast<std::size_t>(kMaxLines)) return ListRead::kTooLong;
  } while (!reader.Eof());
  return reader.Status() == dos::kOk ? ListRead::kOk : ListRead::kFailed;
}

// Deletes (or trashes) the present files the lines name and writes the list back
// without them (with `dry_run`, only notes the files it would delete). What goes is
// looked at before anything does, so that the journal names it all first.
void CleanListedFiles(Program& program, const std::vector<std::string>& lines, const FilePath& list_file, bool dry_run,
                      CleanOutcome& cleaned) {
  const std::string sale_dir = program.Settings.SaleDir.str();
  ActJournal journal(program, "clean", sale_dir);
  std::vector<FileDisposal> disposals(lines.size());
  std::vector<bool> goes(lines.size(), false);
  std::vector<std::string> after;
  std::string refused;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!IsNonFileLine(line)) {
      const FilePath file = FilePath::Entry(sale_dir, NameField(line));
      ByteFile probe;
      // Missing, or no valid name; and the list file is no file of the SALE area, even
      // when a line names it.
      if (probe.OpenRead(program.files, file) == dos::kOk) {
        probe.Close();
        if (!SameFile(program.files, file, list_file)) {
          std::string reason;
          goes[i] = dry_run || disposals[i].Prepare(program, file, reason);
          if (!goes[i]) {
            ++cleaned.kept;
            if (refused.empty()) refused = reason;
          }
        }
      }
    }
    if (goes[i]) {
      journal.act().names.emplace_back(NameField(line));
      if (!dry_run) journal.act().files.push_back(disposals[i].record());
    } else {
      // The lines as the save below writes those that stay.
      after.push_back(SavedForm(HeldForm(line), 1));
    }
  }
  if (!dry_run) {
    journal.act().lists.push_back(DiffHunk(sale_dir, lines, after));
    journal.Begin();
  }

  ReleaseLineStore(program);
  AllocateLineStore(program);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int16_t n = ++program.ListView.LineCount;
    StoreLine(program, lines[i], n);
    program.EntryInfo.NoFile[n] = 1;
    if (!goes[i]) continue;
    if (dry_run || disposals[i].Make(program) == dos::kOk) {
      cleaned.erased.emplace_back(NameField(lines[i]));
      StoreLine(program, kRemovedEntry, n);
      program.EntryInfo.NoFile[n] = 0;
    } else {
      // The file is still there: its line stays so that the list keeps naming it.
      ++cleaned.kept;
    }
  }
  if (dry_run) return;
  program.CurrentDir = sale_dir;
  // The list as read is what the save compares the file with: a line sold into SALE by
  // another Quaylot meanwhile stays.
  program.LoadedList.Path = ListFileOf(program, program.CurrentDir).Text();
  program.LoadedList.Lines.clear();
  for (const std::string& line : lines) program.LoadedList.Lines.push_back(HeldForm(line));
  program.ListChanged = true;
  cleaned.saved = SaveList(program);
  program.ListChanged = false;
  journal.Done();
  cleaned.refused = refused;
  // Clean is when old things go: what the trash has held past TRASH days goes too.
  if (program.Settings.TrashDays > 0) {
    constexpr std::int64_t kDayNs = 86'400LL * 1'000'000'000;
    BoardTrash(program.files, program.AreaDirs, program.files.Now() - program.Settings.TrashDays * kDayNs, true);
  }
}

}  // namespace

namespace file_commands {

CommandOutcome EraseWork(Program& program) {
  if (auto refused = NoFileRefusal(program)) return CommandOutcome::Silent(*refused);
  const std::string line = FetchLine(program, program.ListView.Current);
  const std::int16_t carried = CarriedLines(program, program.ListView.Current);
  const FilePath file = FilePath::Entry(program.CurrentDir, NameField(line));
  ActJournal journal(program, "erase", program.CurrentDir.str());
  journal.act().names = {std::string(NameField(line))};
  journal.act().lists.push_back(OpenListHunk(program, program.ListView.Current, {}, 1 + carried));
  FileDisposal disposal;
  if (std::string reason; !disposal.Prepare(program, file, reason)) {
    return CommandOutcome::Failed("ABORTING! Not erased: " + reason + "....");
  }
  journal.act().files.push_back(disposal.record());
  journal.Begin();
  // A file that cannot be deleted leaves the list all the same; it stays on disk.
  const std::int16_t deleted = disposal.Make(program);
  MarkCurrentRemoved(program, kErased, carried);
  journal.Done();
  CommandOutcome outcome = CommandOutcome::Done();
  outcome.carried = carried;
  if (deleted != dos::kOk) outcome.notice = "the file could not be deleted (" + DosReasonText(deleted) + "); it stays on disk";
  return outcome;
}

CleanOutcome CleanWork(Program& program, bool dry_run) {
  CleanOutcome cleaned;
  program.ListView.LineCount = 0;
  const FilePath list_file = ListFileOf(program, program.Settings.SaleDir);
  TextReader reader;
  // A SALE list that is a link is read only under the link rules.
  if (const std::int16_t link = CheckListLink(program.files, list_file); link == dos::kForeignLink) {
    cleaned.outcome = CommandOutcome::Failed("ABORTING! SALE list not read: " + DosReasonText(link) + "; nothing erased....");
    return cleaned;
  }
  if (reader.OpenList(program.files, list_file) != dos::kOk) return cleaned;
  cleaned.listed = true;
  std::vector<std::string> lines;
  const ListRead read = ReadSaleList(reader, lines);
  const std::int16_t read_status = reader.Status();
  reader.Close();
  if (read == ListRead::kOk) {
    CleanListedFiles(program, lines, list_file, dry_run, cleaned);
  } else if (read == ListRead::kTooLong) {
    cleaned.outcome = CommandOutcome::Failed("ABORTING! The SALE list file has more than 512 lines; nothing erased....");
  } else {
    cleaned.outcome =
        CommandOutcome::Failed("ABORTING! SALE list not read: " + DosReasonText(read_status) + "; nothing erased....");
  }
  return cleaned;
}

std::string CleanOutcome::KeptNotice() const {
  if (!refused.empty()) return "WARNING! Files kept in the list: " + refused + "....";
  if (kept == 0) return {};
  return "WARNING! " + std::to_string(kept) + " listed file(s) could not be erased; kept in the list....";
}

}  // namespace file_commands

void EraseEntry(Program& program) {
  if (NoFileRefusal(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  WritePrompt(program, 29, "Erase " + line.substr(0, kNameFieldWidth) + " ?");
  if (ReadYesNo(program)) {
    ShowCommandOutcome(program, EraseWork(program));
  } else {
    ClearPromptRows(program);
  }
  program.LastKey = ' ';
  ReturnToListWindow(program);
}

bool CleanSaleDir(Program& program) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  screen.GotoXY(1, 2);
  screen.Write("WARNING! This will erase all files in " + program.Settings.SaleDir.str() + "  --Proceed? ");
  const bool confirmed = ReadYesNo(program);
  program.LastKey = ' ';
  if (confirmed) {
    SaveView(program);
    const CleanOutcome cleaned = CleanWork(program, false);
    ShowOutcomeNotice(program, cleaned.outcome);
    ShowListFailure(program, cleaned.saved);
    if (const std::string kept = cleaned.KeptNotice(); !kept.empty()) ShowNotice(program, kept);
    ReleaseLineStore(program);
    RestoreView(program);
  }
  return confirmed;
}

}  // namespace quaylot
