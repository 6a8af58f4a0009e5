// SPDX-License-Identifier: MIT
#include "screen/screens.h"

#include <string>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "screen/credits.h"
#include "screen/list_window.h"
#include "screen/title_art.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

void WriteAt(Screen& screen, int column, int row, std::string_view text) {
  screen.GotoXY(column, row);
  screen.Write(text);
}

// The header values stop a blank short of what stands to their right: the info panel's
// labels from column 57 on the file screen, the title box from column 43 on the
// directory screen. A longer value shows what fits, ended with "~".
constexpr int kFileLabelsColumn = 57;
constexpr int kFileValueColumn = 20;
constexpr int kTitleBoxColumn = region::kTitleBox.left;

// The width leaves one blank before next_column: from column 20 to a label at 57 there is room for
// 57 - 1 - 20 = 36 characters, columns 20 to 55. The column must stay below next_column, or the
// difference turns negative and the cast makes it a huge width.
void WriteValue(Screen& screen, int column, int row, std::string_view value, int next_column) {
  WriteAt(screen, column, row, FitWithMark(value, static_cast<std::size_t>(next_column - 1 - column)));
}

}  // namespace

void SelectListWindow(Program& program) { program.screen().Window(region::kListWindow); }
void SelectPromptWindow(Program& program) { program.screen().Window(region::kPromptRows); }

// Rows count from 1: with Top 20 and Current 23 the line stands on row 4 of the window.
int CurrentRow(const Program& program) { return program.ListView.Current - program.ListView.Top + 1; }

void CursorToCurrentRow(Program& program) { program.screen().GotoXY(1, CurrentRow(program)); }

void ReturnToListWindow(Program& program) {
  // The window comes first because the cursor's row is counted from its top.
  SelectListWindow(program);
  CursorToCurrentRow(program);
}

void ToggleInsertMode(Program& program) {
  Screen& screen = program.screen();
  program.InsertMode = !program.InsertMode;
  // The indicator is the file screen's: on the directory screen (its Find prompt) row 6
  // holds the dashes and the title box.
  if (program.MenuState != Menu::kDirectories) {
    // Both texts are eight characters long, so each covers the other exactly. The guard's scope
    // ends before the colour is set below, so the closing colour holds whatever the guard puts
    // back.
    const ScreenStateGuard keep(screen);
    screen.Window(region::kWholeScreen);
    screen.GotoXY(40, 6);
    SetColour(screen, program.InsertMode ? Colour::kInsertFlag : Colour::kText);
    screen.Write(program.InsertMode ? "<INSERT>" : "--------");
  }
  SetColour(screen, Colour::kText);
}

// The whole screen must be the selected window: ClrScr clears that window, and the rows below
// count from its top. The clear also wipes the title box, so DrawTitleBox has to come after this.
void DrawDirectoryLabels(Program& program) {
  Screen& screen = program.screen();
  screen.ClrScr();
  SetColour(screen, Colour::kLabel);
  WriteAt(screen, 1, 2, "List File: ");
  WriteValue(screen, 12, 2, program.Settings.ListFileName, kTitleBoxColumn);
  WriteAt(screen, 1, 3, "SALE Directory: ");
  WriteValue(screen, 17, 3, program.Settings.SaleDir, kTitleBoxColumn);
  WriteAt(screen, 1, 5, "ACTIVE Directories");
  SetColour(screen, Colour::kText);
  WriteAt(screen, 1, 1, std::string(40, '-'));
  WriteAt(screen, 1, 6, std::string(40, '-'));
  WriteAt(screen, 1, 22, std::string(79, '-'));
  // The blanks leave room for the initials, which are written over them in the label colour; a
  // change of wording moves their columns too.
  WriteAt(screen, 1, 23, " lean   ind   ort   uit");
  SetColour(screen, Colour::kLabel);
  for (auto [column, initial] : {std::pair{1, "C"}, {8, "F"}, {14, "S"}, {20, "Q"}}) WriteAt(screen, column, 23, initial);
  SetColour(screen, Colour::kText);
}

void DrawDirectoryScreen(Program& program) {
  program.screen().Window(region::kWholeScreen);
  DrawDirectoryLabels(program);
  SelectListWindow(program);
  FitPageToList(program);
  DrawWindow(program);
}

void DrawTitleBox(Program& program) {
  Screen& screen = program.screen();
  screen.Window(region::kTitleBox);
  SetColour(screen, Colour::kTitleArt);
  // The picture holds no line ends: the box is 79 - 43 + 1 = 37 columns wide, the same as a row of
  // the picture, so the text wraps into its 18 rows by itself.
  screen.Write(TitleArt());
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(1, 19);
  screen.WriteLn(std::string("QUAYLOT File Area Manager     v") + kVersion);
  screen.WriteLn(kTitleCreditAuthor);
  screen.WriteLn(kTitleCreditMaker);
  SelectListWindow(program);
  ShowCurrentEntry(program);
}

void DrawFileLabels(Program& program) {
  Screen& screen = program.screen();
  screen.ClrScr();
  SetColour(screen, Colour::kLabel);
  WriteAt(screen, 1, 2, "ListFile Name:");
  WriteAt(screen, kFileLabelsColumn, 2, "Dir. Size:");
  WriteAt(screen, 1, 3, "ACTIVE Directory:");
  WriteAt(screen, kFileLabelsColumn, 3, "File Date:");
  WriteAt(screen, 1, 4, "SALE Directory:");
  WriteAt(screen, kFileLabelsColumn, 4, "File Size:");
  WriteAt(screen, kFileLabelsColumn, 5, "File Name: ");
  SetColour(screen, Colour::kText);
  WriteValue(screen, kFileValueColumn, 2, program.Settings.ListFileName, kFileLabelsColumn);
  WriteValue(screen, kFileValueColumn, 3, program.CurrentDir, kFileLabelsColumn);
  WriteValue(screen, kFileValueColumn, 4, program.Settings.SaleDir, kFileLabelsColumn);
  // 16 characters, the five of the version, a blank and 57 dashes fill columns 1 to 79; a longer
  // version needs fewer dashes.
  WriteAt(screen, 1, 6, std::string("Quaylot Version ") + kVersion + " " + std::string(57, '-'));
  WriteAt(screen, 1, 22, std::string(72, '-') + "[     ]");
  WriteAt(screen, 1, 23,
          " rase   ell   url   lter   ove   ename   opy   ind   OS   uit        =Last Menu");
  SetColour(screen, Colour::kLabel);
  for (auto [column, initial] : {std::pair{1, "E"}, {8, "S"}, {14, "H"}, {20, "A"}, {27, "M"}, {33, "R"},
                                 {41, "C"}, {47, "F"}, {53, "D"}, {58, "Q"}, {67, "ESC"}}) {
    WriteAt(screen, column, 23, initial);
  }
  if (program.InsertMode) {
    SetColour(screen, Colour::kInsertFlag);
    WriteAt(screen, 40, 6, "<INSERT>");
  }
  SetColour(screen, Colour::kText);
}

void DrawFileScreen(Program& program) {
  program.screen().Window(region::kWholeScreen);
  DrawFileLabels(program);
  SelectListWindow(program);
  FitPageToList(program);
  DrawWindow(program);
  // Fills the info panel that the clear emptied, but only if MenuState is already kFiles.
  ShowCurrentEntry(program);
}

// Outside the file menu, move mode included, the panel and the total are left alone. On the file
// screen RefreshInfoPanel comes after the total because it selects the list window again, from
// which the closing cursor step counts its row.
void ShowCurrentEntry(Program& program) {
  Screen& screen = program.screen();
  DrawCurrentHighlighted(program);
  if (program.MenuState == Menu::kFiles) {
    screen.Window(region::kWholeScreen);
    SumDirectorySize(program);
    // The field is cleared first so that a shorter total leaves no old digits behind.
    WriteAt(screen, 68, 2, std::string(12, ' '));
    WriteAt(screen, 68, 2, std::to_string(program.DirectorySize));
    RefreshInfoPanel(program);
  }
  SetColour(screen, Colour::kText);
  CursorToCurrentRow(program);
}

void RefreshInfoPanel(Program& program) {
  Screen& screen = program.screen();
  const std::int16_t n = program.ListView.Current;
  // The side tables have slots 0 to 512, with 0 unused; a line number outside 1 to 512 must not
  // reach them or FetchLine, which is why this test also stands first in no_file.
  const bool in_range = n >= 1 && n <= kMaxLines;
  screen.Window(region::kWholeScreen);
  WriteAt(screen, 68, 3, in_range ? program.EntryInfo.DateText[n].str() : std::string());
  // The size texts differ in length (a MISSING marker is shorter than an 11-digit size):
  // the field is cleared first so that none leaves characters of the last one behind.
  WriteAt(screen, 68, 4, std::string(11, ' '));
  WriteAt(screen, 68, 4, in_range ? program.EntryInfo.SizeText[n].str() : std::string());
  const bool no_file = !in_range || program.EntryInfo.NoFile[n] == 1;
  WriteAt(screen, 68, 5, no_file ? std::string(12, ' ') : PadRight(NameField(FetchLine(program, n)), kNameFieldWidth));
  WriteAt(screen, 75, 22, "   ");
  SetColour(screen, Colour::kLabel);
  WriteAt(screen, 75, 22, std::to_string(n));
  SetColour(screen, Colour::kText);
  SelectListWindow(program);
}

}  // namespace quaylot
