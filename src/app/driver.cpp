// SPDX-License-Identifier: MIT
#include "app/driver.h"

#include "board/act_journal.h"
#include "commands/undo_key.h"

#include "app/settings.h"
#include "text/text.h"
#include "commands/add_uploads.h"
#include "commands/alter.h"
#include "commands/dos_shell.h"
#include "commands/erase_clean.h"
#include "commands/find.h"
#include "commands/move_mode.h"
#include "commands/rename_copy.h"
#include "commands/sell_hurl.h"
#include "list/entry_sort.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/rescue_file.h"
#include "screen/credits.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kBlank = ' ';

std::uint8_t ReadMenuKey(Program& program) {
  return static_cast<std::uint8_t>(UpperCase(std::string(1, static_cast<char>(program.console.ReadKey())))[0]);
}

// A directory whose list does not load keeps the directory menu. Whether it opened.
bool OpenDirectory(Program& program) {
  program.ListLoaded = false;
  ShowLoadStatus(program, program.LastKey == 'S' ? LoadStatus::kSorting : LoadStatus::kReading);
  const ListResult loaded = LoadList(program);
  if (loaded.ok()) {
    program.MenuState = Menu::kFiles;
    return true;
  }
  ShowListFailure(program, loaded);
  ClearPromptRows(program);
  ReturnToListWindow(program);
  return false;
}

void EnterDirectoryMenu(Program& program);

// S on the directory menu: sort the entries, write them, and load the list again from
// the file. When the write fails the operator has been told and the file on disk is
// still the unsorted list, which is what then opens.
void SortDirectory(Program& program) {
  const std::vector<std::string> before = ListTexts(program);
  SortEntries(program);
  JournalListChange(program, "sort", before);
  program.ListChanged = true;
  ShowListFailure(program, SaveList(program));
  program.ListChanged = false;
  ShowLoadStatus(program, LoadStatus::kSorting);
  const ListResult reloaded = LoadList(program, program.CurrentDir);
  ShowListFailure(program, reloaded);
  if (!reloaded.ok()) {
    // The store holds the list, not the directory list: build the directory menu again.
    program.MenuState = Menu::kDirectories;
    SaveView(program);
    EnterDirectoryMenu(program);
    return;
  }
  program.LastKey = kEnter;
}

// QLT.DAT read again, and the directory menu drawn with the directories it names now,
// the highlight on one of them.
void ReadAndDrawDirectories(Program& program) {
  ReadSettings(program);
  if (program.Fatal) return;
  FitViewToList(program);
  DrawDirectoryScreen(program);
  DrawTitleBox(program);
}

void EnterDirectoryMenu(Program& program) {
  program.FindJump = false;
  RestoreView(program);
  ReadAndDrawDirectories(program);
}

// The journal's trouble is told once, after the command that met it; whether it was.
bool ShowJournalNotice(Program& program) {
  if (program.JournalNotice.empty()) return false;
  ShowNotice(program, program.JournalNotice);
  program.JournalNotice.clear();
  return true;
}

void RunDirectoryMenu(Program& program) {
  EnterDirectoryMenu(program);
  while (program.MenuState == Menu::kDirectories) {
    if (program.FindJump) {
      program.LastKey = kEnter;
    } else {
      ShowHeldNotice(program);
      program.LastKey = ReadMenuKey(program);
      // The screen drawn anew as it stands, with what the prompt rows hold.
      if (program.LastKey == kRepaintKey) {
        program.console.Repaint();
        continue;
      }
      // The key that clears a held message is still a command, as on the file menu.
      ReleasePromptRows(program);
    }
    if (program.LastKey == 0) {
      program.LastKey = program.console.ReadKey();
      DispatchNavigationKey(program, program.LastKey);
      program.LastKey = kBlank;
    }
    bool opened = false;
    if (program.LastKey == kEnter || program.LastKey == 'S') {
      // A list in which Find matched may have gone in between: the notice has said so,
      // and no further automatic Enter follows.
      opened = OpenDirectory(program);
      if (!opened) program.FindJump = false;
    }
    if (program.LastKey == 'C') {
      CleanFromDirectoryMenu(program);
      ShowJournalNotice(program);
    }
    if (program.LastKey == 'F') {
      // The walk over every list is one operation: the areas' common parents are
      // resolved and link-checked once.
      FileOperation operation(program.files);
      FindInDirectories(program);
    }
    if (program.LastKey == 'S' && opened) SortDirectory(program);
    if (program.LastKey == kEsc || program.LastKey == 'Q') program.MenuState = Menu::kQuit;
  }
}

void PlaceViewOnFoundLine(Program& program) {
  ListViewRecord& view = program.ListView;
  // The list may have changed on disk between the search and the load.
  if (program.FoundLine > view.LineCount) program.FoundLine = view.LineCount;
  if (program.FoundLine < 1) program.FoundLine = 1;
  view.Current = program.FoundLine;
  view.Top = program.FoundLine;
  view.Bottom = static_cast<std::int16_t>(program.FoundLine + 14);
  view.PageLines = 15;
  if (view.Bottom >= view.LineCount) {
    view.Top = static_cast<std::int16_t>(view.LineCount - (view.PageLines - 1));
    view.Bottom = view.LineCount;
  }
  if (view.LineCount < 15) {
    view.Top = 1;
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
  }
}

constexpr const char* kLeaveQuestion = "WARNING! The list file is not saved  --Leave without saving? ";
constexpr const char* kLeaveAndLoseQuestion = "Leave without saving? The changes will be lost (no rescue file): ";

// Remembers a list whose changes are lost, to be told again when the program ends.
void RecordLostList(Program& program, std::int16_t status) {
  program.Rescues.push_back(RescueRecord{ListFileOf(program, program.CurrentDir).Text(), {}, DosReasonText(status)});
}

// Leaving the file menu writes a changed list first. When that fails the operator
// has been told, and stays in the directory with the changes kept.
// After a failed save the operator may still leave: asked first (one key, only Y
// leaves), and the list goes to a rescue file, so that nothing typed is lost. Any
// other answer stays, and the next Esc or Q tries the save again. The rescue file is
// written before the question, so that the question can say when it could not be and
// leaving would lose the changes.
bool LeaveWithoutSaving(Program& program) {
  program.SaveFailed = false;
  std::string rescued;
  const std::int16_t rescue = RescueList(program, rescued);
  ClearPromptRows(program);
  Screen& screen = program.screen();
  if (rescue != dos::kOk) {
    screen.GotoXY(1, 1);
    screen.Write("WARNING! List file not saved; no rescue file either: " + DosReasonText(rescue));
  }
  screen.GotoXY(1, 2);
  screen.Write(rescue == dos::kOk ? kLeaveQuestion : kLeaveAndLoseQuestion);
  const bool leave = ReadYesNo(program);
  program.LastKey = kBlank;
  if (!leave) {
    // The list is still in memory; the next Esc saves, or rescues, it again.
    if (rescue == dos::kOk) RemoveRescueFile(rescued);
    ClearPromptRows(program);
    ReturnToListWindow(program);
    return false;
  }
  if (rescue == dos::kOk) {
    program.Rescues.push_back(RescueRecord{ListFileOf(program, program.CurrentDir).Text(), rescued, {}});
    ShowNoticeNaming(program, "ABORTING! List file not saved; your list went to:", rescued);
  } else {
    RecordLostList(program, rescue);
    ShowNotice(program, "ABORTING! List file not saved, nor a rescue file: " + DosReasonText(rescue) + "....");
  }
  program.ListChanged = false;
  return true;
}

bool SaveBeforeLeaving(Program& program) {
  if (!program.ListChanged) return true;
  if (program.SaveFailed) return LeaveWithoutSaving(program);
  ShowListFailure(program, SaveList(program));
  if (!program.ListChanged) return true;
  ReturnToListWindow(program);
  return false;
}

void RunFileMenu(Program& program) {
  SaveView(program);
  ResetView(program);
  if (program.FindJump) PlaceViewOnFoundLine(program);
  DrawFileScreen(program);
  ShowUnlistedHint(program);
  while (program.MenuState == Menu::kFiles) {
    ShowHeldNotice(program);
    program.LastKey = ReadMenuKey(program);
    // The screen drawn anew as it stands, with what the prompt rows hold.
    if (program.LastKey == kRepaintKey) {
      program.console.Repaint();
      continue;
    }
    ReleasePromptRows(program);
    if (program.LastKey == 0) {
      program.LastKey = program.console.ReadKey();
      if (program.LastKey == scan::kAltI) ToggleInsertMode(program);
      DispatchNavigationKey(program, program.LastKey);
      if (program.LastKey == scan::kDel) DeleteLine(program);
      if (program.LastKey == scan::kIns) InsertLine(program);
      program.LastKey = kBlank;
    }
    // Each test sees the LastKey the commands before it left: a command that reads a
    // yes/no answer blanks it, so one key press runs at most one command.
    if (program.LastKey == 'E') EraseEntry(program);
    if (program.LastKey == 'F') FindInList(program);
    if (program.LastKey == 'S') SellEntry(program);
    if (program.LastKey == 'H') HurlEntry(program);
    if (program.LastKey == 'A') Alter(program);
    if (program.LastKey == 'M') {
      program.MenuState = Menu::kMoveMode;
      MoveLine(program);
    }
    if (program.LastKey == 'R') RenameEntry(program);
    if (program.LastKey == 'C') CopyEntry(program);
    if (program.LastKey == 'D') ShellToDos(program);
    if (program.LastKey == 'N') AddUploads(program);
    if (program.LastKey == 'U') UndoLastAct(program);
    if (ShowJournalNotice(program)) ReturnToListWindow(program);
    switch (program.LastKey) {
      case kEsc:
        if (SaveBeforeLeaving(program)) {
          program.MenuState = Menu::kDirectories;
          program.ListView.LineCount = 0;
        }
        break;
      case 'Q':
        if (SaveBeforeLeaving(program)) program.MenuState = Menu::kQuit;
        break;
      default:
        break;
    }
  }
  ReleaseLineStore(program);
}

void ShowExitBanner(Program& program) {
  Screen& screen = program.screen();
  screen.Window(region::kWholeScreen);
  screen.ClrScr();
  screen.GotoXY(1, 21);
  screen.WriteLn("");
  for (const std::string& line : ExitBannerLines()) screen.WriteLn(line);
}

}  // namespace

void CleanFromDirectoryMenu(Program& program) {
  if (CleanSaleDir(program)) {
    ReadAndDrawDirectories(program);
    if (program.Fatal) return;
  }
  ClearPromptRows(program);
  SelectListWindow(program);
  ShowCurrentEntry(program);
}

std::vector<std::string> ExitBannerLines() {
  return {std::string("QUAYLOT File Area Manager v") + kVersion,
          kBannerCreditAuthor,
          kBannerCreditMaker,
          std::string(32, '-'),
          "Disk/EMS memory swapping routine",
          kBannerCreditSwap,
          std::string(32, '-'),
          "**Thank You** For Using QUAYLOT!"};
}

void SaveOnHangup(Program& program) {
  // A line held in move mode goes back into the list first (back to the file menu), or
  // the save would lose it.
  DropHeldLine(program);
  if (program.MenuState != Menu::kFiles || !program.ListChanged) return;
  ShowListFailure(program, SaveList(program));
  // No one is left to ask: a list that cannot be saved goes to a rescue file.
  if (!program.ListChanged) return;
  std::string rescued;
  if (const std::int16_t status = RescueList(program, rescued); status == dos::kOk) {
    program.Rescues.push_back(RescueRecord{ListFileOf(program, program.CurrentDir).Text(), rescued, {}});
  } else {
    RecordLostList(program, status);
  }
}

std::vector<std::string> RescueNotes(const Program& program) {
  std::vector<std::string> notes;
  for (const RescueRecord& rescue : program.Rescues) {
    notes.push_back(rescue.Path.empty()
                        ? "The changes to " + rescue.List + " are lost: no rescue file (" + rescue.Cause + ")."
                        : "The list " + rescue.List + " was not saved there; it went to " + rescue.Path);
  }
  return notes;
}

int RunQuaylot(Program& program) {
  program.screen().Window(region::kWholeScreen);
  SetColour(program.screen(), Colour::kText);
  program.GraphicsSet = 1;
  program.MenuState = Menu::kDirectories;
  while (program.MenuState != Menu::kQuit) {
    if (program.MenuState == Menu::kDirectories) RunDirectoryMenu(program);
    if (program.MenuState == Menu::kFiles) RunFileMenu(program);
  }
  if (program.Fatal) return 1;
  ShowExitBanner(program);
  return 0;
}

}  // namespace quaylot
