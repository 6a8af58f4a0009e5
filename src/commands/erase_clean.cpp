// SPDX-License-Identifier: MIT
#include "commands/erase_clean.h"

#include <string>
#include <vector>

#include "commands/entry_rules.h"
#include "commands/command_outcome.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/files.h"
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

// Deletes the present files the lines name and writes the list back without them
// (with `dry_run`, only notes the files it would delete).
void CleanListedFiles(Program& program, const std::vector<std::string>& lines, const FilePath& list_file, bool dry_run,
                      CleanOutcome& cleaned) {
  const std::string sale_dir = program.Settings.SaleDir.str();
  ReleaseLineStore(program);
  AllocateLineStore(program);
  for (const std::string& line : lines) {
    const std::int16_t n = ++program.ListView.LineCount;
    StoreLine(program, line, n);
    program.EntryInfo.NoFile[n] = 1;
    if (IsNonFileLine(line)) continue;
    const FilePath file = FilePath::Entry(sale_dir, NameField(line));
    ByteFile probe;
    if (probe.OpenRead(program.files, file) != dos::kOk) continue;  // missing, or no valid name
    probe.Close();
    // The list file is no file of the SALE area, even when a line names it.
    if (SameFile(program.files, file, list_file)) continue;
    if (dry_run || DeleteFile(program.files, file) == dos::kOk) {
      cleaned.erased.emplace_back(NameField(line));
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
}

}  // namespace

namespace file_commands {

CommandOutcome EraseWork(Program& program) {
  if (auto refused = NoFileRefusal(program)) return CommandOutcome::Silent(*refused);
  const std::string line = FetchLine(program, program.ListView.Current);
  // A file that cannot be deleted leaves the list all the same; it stays on disk.
  const std::int16_t deleted = DeleteFile(program.files, FilePath::Entry(program.CurrentDir, NameField(line)));
  const std::int16_t carried = CarriedLines(program, program.ListView.Current);
  MarkCurrentRemoved(program, kErased, carried);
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
