// SPDX-License-Identifier: MIT
#include "commands/erase_clean.h"

#include <string>
#include <vector>

#include "board/act_journal.h"
#include "commands/entry_rules.h"
#include "commands/file_disposal.h"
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
// without them.
void CleanListedFiles(Program& program, const std::vector<std::string>& lines, const FilePath& list_file) {
  const std::string sale_dir = program.Settings.SaleDir.str();
  // What goes, looked at before anything does, so that the journal names it all first.
  ActJournal journal(program, "clean", sale_dir);
  std::vector<FileDisposal> disposals(lines.size());
  std::vector<bool> goes(lines.size(), false);
  std::vector<std::string> before, after;
  std::string refused;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The lines as the file holds them, and as the save below writes those that stay.
    before.push_back(line);
    goes[i] = false;
    if (!IsNonFileLine(line)) {
      const FilePath file = FilePath::Entry(sale_dir, NameField(line));
      ByteFile probe;
      // Missing, or no valid name; and the list file is no file of the SALE area, even
      // when a line names it.
      if (probe.OpenRead(program.files, file) == dos::kOk) {
        probe.Close();
        if (!SameFile(program.files, file, list_file)) {
          std::string reason;
          goes[i] = disposals[i].Prepare(program, file, reason);
          if (!goes[i] && refused.empty()) refused = reason;
        }
      }
    }
    if (goes[i]) {
      journal.act().names.emplace_back(NameField(line));
      journal.act().files.push_back(disposals[i].record());
    } else {
      after.push_back(SavedForm(HeldForm(line), 1));
    }
  }
  journal.act().lists.push_back(DiffHunk(sale_dir, before, after));
  journal.Begin();

  ReleaseLineStore(program);
  AllocateLineStore(program);
  int kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int16_t n = ++program.ListView.LineCount;
    StoreLine(program, lines[i], n);
    program.EntryInfo.NoFile[n] = 1;
    if (!goes[i]) {
      if (!IsNonFileLine(lines[i]) && !refused.empty()) ++kept;
      continue;
    }
    if (disposals[i].Make(program) == dos::kOk) {
      StoreLine(program, kRemovedEntry, n);
      program.EntryInfo.NoFile[n] = 0;
    } else {
      // The file is still there: its line stays so that the list keeps naming it.
      ++kept;
    }
  }
  program.CurrentDir = sale_dir;
  // The list as read is what the save compares the file with: a line sold into SALE by
  // another Quaylot meanwhile stays.
  program.LoadedList.Path = ListFileOf(program, program.CurrentDir).Text();
  program.LoadedList.Lines.clear();
  for (const std::string& line : lines) program.LoadedList.Lines.push_back(HeldForm(line));
  program.ListChanged = true;
  ShowListFailure(program, SaveList(program));
  program.ListChanged = false;
  journal.Done();
  // Clean is when old things go: what the trash has held past TRASH days goes too.
  if (program.Settings.TrashDays > 0) {
    constexpr std::int64_t kDayNs = 86'400LL * 1'000'000'000;
    BoardTrash(program.files, program.AreaDirs, program.files.Now() - program.Settings.TrashDays * kDayNs, true);
  }
  if (!refused.empty()) {
    ShowNotice(program, "WARNING! Files kept in the list: " + refused + "....");
  } else if (kept > 0) {
    ShowNotice(program, "WARNING! " + std::to_string(kept) + " listed file(s) could not be erased; kept in the list....");
  }
}

}  // namespace

void EraseEntry(Program& program) {
  if (CurrentHasNoFile(program)) return;
  const std::string line = FetchLine(program, program.ListView.Current);
  WritePrompt(program, 29, "Erase " + line.substr(0, kNameFieldWidth) + " ?");
  if (ReadYesNo(program)) {
    const FilePath file = FilePath::Entry(program.CurrentDir, NameField(line));
    ActJournal journal(program, "erase", program.CurrentDir.str());
    journal.act().names = {std::string(NameField(line))};
    journal.act().lists.push_back(OpenListHunk(program, program.ListView.Current, {}));
    FileDisposal disposal;
    std::string reason;
    if (!disposal.Prepare(program, file, reason)) {
      ShowNotice(program, "ABORTING! Not erased: " + reason + "....");
      program.LastKey = ' ';
      ReturnToListWindow(program);
      return;
    }
    journal.act().files.push_back(disposal.record());
    journal.Begin();
    // A file that cannot be deleted leaves the list all the same; it stays on disk.
    disposal.Make(program);
    MarkCurrentRemoved(program, kErased);
    journal.Done();
    AdvanceCursor(program);
    DrawFileScreen(program);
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
    program.ListView.LineCount = 0;
    const FilePath list_file = ListFileOf(program, program.Settings.SaleDir);
    TextReader reader;
    // A SALE list that is a link is read only under the link rules.
    if (const std::int16_t link = CheckListLink(program.files, list_file); link == dos::kForeignLink) {
      ShowNotice(program, "ABORTING! SALE list not read: " + DosReasonText(link) + "; nothing erased....");
    } else if (reader.OpenList(program.files, list_file) == dos::kOk) {
      std::vector<std::string> lines;
      const ListRead read = ReadSaleList(reader, lines);
      const std::int16_t read_status = reader.Status();
      reader.Close();
      if (read == ListRead::kOk) {
        CleanListedFiles(program, lines, list_file);
      } else if (read == ListRead::kTooLong) {
        ShowNotice(program, "ABORTING! The SALE list file has more than 512 lines; nothing erased....");
      } else {
        ShowNotice(program, "ABORTING! SALE list not read: " + DosReasonText(read_status) + "; nothing erased....");
      }
    }
    ReleaseLineStore(program);
    RestoreView(program);
  }
  return confirmed;
}

}  // namespace quaylot
