// SPDX-License-Identifier: MIT
#include "screen/list_window.h"

#include <algorithm>
#include <string>

#include "list/line_store.h"
#include "screen/coloured_line.h"
#include "screen/screens.h"
#include "state/screen_layout.h"
#include "text/text.h"

namespace quaylot {
namespace {

constexpr int kWindowRows = 15;

// A directory line as the directory menu shows it, plain or highlighted: never into the
// title box (from column 43). Text after the directory that runs past it is cut there
// and ends with "~"; blanks past it are left off.
std::string DirectoryLineShown(std::string_view line) {
  constexpr std::size_t kRoom = region::kTitleBox.left - 1;
  if (line.size() <= kRoom) return std::string(line);
  const std::string text = TrimTrailingBlanks(line);
  return text.size() <= kRoom ? std::string(line.substr(0, kRoom)) : FitWithMark(text, kRoom);
}

// Directory lines are written as they stand; list lines through the colour renderer.
// Every line starts in the normal colour, also one that begins with a colour code, so
// that a line drawn alone looks as it does in a full redraw.
void DrawLineNormally(Program& program, std::int16_t n) {
  Screen& screen = program.screen();
  const std::string line = FetchLine(program, n);
  SetColour(screen, Colour::kText);
  if (program.MenuState == Menu::kDirectories) {
    screen.Write(DirectoryLineShown(line));
  } else {
    DrawColouredLine(program, line);
  }
  SetColour(screen, Colour::kText);
}

// Must run before the step: it takes both the row and the line from the positions that the step
// changes.
void RedrawCurrentNormally(Program& program) {
  program.screen().GotoXY(1, CurrentRow(program));
  DrawLineNormally(program, program.ListView.Current);
}

// The step rules of CursorUp and CursorDown, without drawing.
void StepUp(ListViewRecord& view) {
  --view.Current;
  if (view.Current == view.Top - 1) {
    --view.Top;
    --view.Bottom;
    view.Redraw = 1;
  }
  if (view.Top <= 0) {
    view.Top = 1;
    view.Current = 1;
    view.Bottom = view.PageLines;
  }
}

// Reaching the last line pins the window to the list's end: with 40 lines and a page of 15, a step
// from 39 gives Top 26, Bottom 40. PageLines must not exceed LineCount, or Top would fall below 1;
// FitPageToList sees to that for short lists.
void StepDown(ListViewRecord& view) {
  ++view.Current;
  if (view.Current >= view.LineCount) {
    view.Top = static_cast<std::int16_t>(view.LineCount - (view.PageLines - 1));
    view.Bottom = view.LineCount;
    view.Current = view.LineCount;
    view.Redraw = 1;
  }
  if (view.Current == view.Bottom + 1) {
    ++view.Top;
    ++view.Bottom;
    view.Redraw = 1;
  }
}

// The highlight comes after DrawWindow, which would paint over it. The cursor is placed last
// because both the highlight and the info panel move it.
void FinishMove(Program& program) {
  if (program.ListView.Redraw == 1) DrawWindow(program);
  DrawCurrentHighlighted(program);
  if (program.MenuState == Menu::kFiles) RefreshInfoPanel(program);
  program.screen().GotoXY(1, CurrentRow(program));
  program.ListView.Redraw = 0;
}

}  // namespace

void DrawCurrentHighlighted(Program& program) {
  Screen& screen = program.screen();
  screen.GotoXY(1, CurrentRow(program));
  SetColour(screen, Colour::kHighlight);
  screen.TextColor(program.ListView.HighlightColour);  // black, or blinking black in move mode
  const std::string text =
      program.MenuState == Menu::kMoveMode ? program.HeldLine.Text.str() : FetchLine(program, program.ListView.Current);
  screen.Write(program.MenuState == Menu::kDirectories ? DirectoryLineShown(text) : text.substr(0, 78));
  SetColour(screen, Colour::kText);
}

// Draws Top to Bottom without a highlight; rows below Bottom keep what they showed.
void DrawWindow(Program& program) {
  const ListViewRecord& view = program.ListView;
  for (std::int16_t i = view.Top; i <= view.Bottom; ++i) {
    program.screen().GotoXY(1, i - view.Top + 1);
    DrawLineNormally(program, i);
  }
}

// Shortens the page but does not lengthen it again: after a list has grown, ResetView has to come
// first. Bottom is right only while Top is 1.
void FitPageToList(Program& program) {
  ListViewRecord& view = program.ListView;
  if (view.LineCount < kWindowRows) {
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
  }
}

void CursorUp(Program& program) {
  if (program.ListView.Current >= 1) RedrawCurrentNormally(program);
  StepUp(program.ListView);
  FinishMove(program);
}

void CursorDown(Program& program) {
  // On an empty list StepDown leaves Current at 0, which is no line to redraw.
  if (program.ListView.Current >= 1) RedrawCurrentNormally(program);
  StepDown(program.ListView);
  FinishMove(program);
}

void PageDown(Program& program) {
  RedrawCurrentNormally(program);
  for (int i = 0; i < program.ListView.PageLines - 2; ++i) StepDown(program.ListView);
  // The last step is CursorDown's own; its redraw of the old row is harmless here.
  StepDown(program.ListView);
  FinishMove(program);
}

void PageUp(Program& program) {
  if (program.ListView.Current > 1) RedrawCurrentNormally(program);
  for (int i = 0; i < program.ListView.PageLines - 2; ++i) StepUp(program.ListView);
  StepUp(program.ListView);
  FinishMove(program);
}

void CursorHome(Program& program) {
  ResetView(program);
  FitPageToList(program);
  DrawWindow(program);
  ShowCurrentEntry(program);
}

// Stepping down from the last line makes StepDown pin the window to the end and ask for a full
// redraw, which replaces the old highlight.
void CursorEnd(Program& program) {
  program.ListView.Current = program.ListView.LineCount;
  CursorDown(program);
}

void AdvanceCursor(Program& program) {
  ListViewRecord& view = program.ListView;
  if (view.Current < view.LineCount) ++view.Current;
  // A difference of 15 is one row below the window: Current 16 with Top 1 shifts it to 2 to 16.
  // Nothing is drawn and Redraw is not set, so drawing is left to the caller.
  if (view.Current - view.Top == kWindowRows) {
    ++view.Top;
    ++view.Bottom;
  }
}

void DispatchNavigationKey(Program& program, std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::kUp: CursorUp(program); break;
    case scan::kDown: CursorDown(program); break;
    case scan::kEnd: CursorEnd(program); break;
    case scan::kHome: CursorHome(program); break;
    case scan::kPgDn: PageDown(program); break;
    case scan::kPgUp: PageUp(program); break;
    default: break;
  }
}

void ResetView(Program& program) {
  ListViewRecord& view = program.ListView;
  view.Top = 1;
  view.Current = 1;
  view.Bottom = 15;
  view.PageLines = 15;
}

void SaveView(Program& program) {
  const ListViewRecord& view = program.ListView;
  program.SavedView = SavedViewRecord{view.Top, view.Current, view.Bottom, view.PageLines};
}

void RestoreView(Program& program) {
  ListViewRecord& view = program.ListView;
  // The count is not part of the saved view. FitViewToList needs the list read again first, since
  // a count of 0 would shrink the view to one line.
  view.LineCount = 0;
  view.Top = program.SavedView.Top;
  view.Current = program.SavedView.Current;
  view.Bottom = program.SavedView.Bottom;
  view.PageLines = program.SavedView.PageLines;
}

void FitViewToList(Program& program) {
  ListViewRecord& view = program.ListView;
  const int count = std::max<int>(view.LineCount, 1);
  const int page = std::min(count, kWindowRows);
  const int current = std::clamp<int>(view.Current, 1, count);
  // The lower bound keeps Current on the page, the upper bound keeps the page inside the list.
  // With 32 lines, a saved Top of 30 and Current of 35 become 18 and 32, and Bottom 32. As current
  // lies in 1 to count, the bounds cannot cross, which std::clamp requires.
  const int top = std::clamp<int>(view.Top, std::max(1, current - page + 1), std::min(current, count - page + 1));
  view.PageLines = static_cast<std::int16_t>(page);
  view.Current = static_cast<std::int16_t>(current);
  view.Top = static_cast<std::int16_t>(top);
  view.Bottom = static_cast<std::int16_t>(top + page - 1);
}

}  // namespace quaylot
