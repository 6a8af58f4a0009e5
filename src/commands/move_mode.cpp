// SPDX-License-Identifier: MIT
#include "commands/move_mode.h"

#include "board/act_journal.h"

#include <string>
#include <vector>

#include "text/text.h"
#include "commands/entry_rules.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

// A list no longer than this shows whole in the list window, so its last visible line, Bottom, is
// then its line count.
constexpr int kWindowRows = 15;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kBlinkingBlack = 128;

bool InMoveMode(const Program& program) { return program.MenuState == Menu::kMoveMode; }

// A line travels with its size, date and NoFile flag.
void MoveLineTo(Program& program, std::int16_t from, std::int16_t to) {
  StoreLine(program, FetchLine(program, from), to);
  EntryInfoRecord& info = program.EntryInfo;
  info.SizeText[to] = info.SizeText[from];
  info.DateText[to] = info.DateText[from];
  info.NoFile[to] = info.NoFile[from];
}

// The text and the three side tables share the line number n, so all four are written together; a
// text stored alone would keep the size, date and flag of the line that stood there before.
void PutLine(Program& program, std::int16_t n, const HeldTextRecord& held) {
  StoreLine(program, held.Text, n);
  program.EntryInfo.SizeText[n] = held.SizeText;
  program.EntryInfo.DateText[n] = held.DateText;
  program.EntryInfo.NoFile[n] = held.NoFile;
}

void PutHeldLine(Program& program, std::int16_t n) { PutLine(program, n, program.HeldLine); }

HeldTextRecord TakeLine(const Program& program, std::int16_t n) {
  HeldTextRecord held;
  held.Text = FetchLine(program, n);
  held.SizeText = program.EntryInfo.SizeText[n];
  held.DateText = program.EntryInfo.DateText[n];
  held.NoFile = program.EntryInfo.NoFile[n];
  return held;
}

// The lines the held line carries go back in right below it, in their order.
void PutCarriedLines(Program& program) {
  ListViewRecord& view = program.ListView;
  const std::vector<HeldTextRecord>& lines = program.HeldLine.Carried;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ++view.LineCount;
    const auto at = static_cast<std::int16_t>(view.Current + 1 + static_cast<int>(k));
    // The lines move from the bottom up, or each would overwrite the next before that one was
    // copied. With Current 3 and 5 lines, the first carried line makes the count 6, moves 5 to 6
    // and 4 to 5, and goes into slot 4.
    for (std::int16_t i = view.LineCount; i >= at + 1; --i) MoveLineTo(program, i - 1, i);
    PutLine(program, at, lines[k]);
  }
  program.HeldLine.Carried.clear();
  if (view.LineCount <= kWindowRows) {
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
  }
}

std::uint8_t ReadUpperCaseKey(Program& program) {
  // The view gets an explicit length of 1, so the 0 that opens an extended key counts as a
  // character and not as an empty text.
  const char key = static_cast<char>(program.console.ReadKey());
  return static_cast<std::uint8_t>(UpperCase(std::string_view(&key, 1))[0]);
}

void InsertAt(Program& program);
void DeleteAt(Program& program);

}  // namespace

void InsertLine(Program& program) {
  // A drop in move mode is journalled with the whole move.
  const bool file_menu = !InMoveMode(program);
  // Taken before InsertAt shifts anything. In move mode nothing uses it, so the copy of the whole
  // list is skipped.
  const std::vector<std::string> before = file_menu ? ListTexts(program) : std::vector<std::string>();
  InsertAt(program);
  if (file_menu) JournalListChange(program, "ins", before);
}

void DeleteLine(Program& program) {
  const bool file_menu = !InMoveMode(program);
  const std::vector<std::string> before = file_menu ? ListTexts(program) : std::vector<std::string>();
  DeleteAt(program);
  if (file_menu) JournalListChange(program, "del", before);
}

namespace {

// Opens a slot at Current and fills it with the held line or a blank one. Current itself does not
// move, so the cursor ends up on the new line.
void InsertAt(Program& program) {
  SelectListWindow(program);
  ListViewRecord& view = program.ListView;
  // The store and its side tables end at 512 lines; move mode never needs more than
  // the list had, so only a new blank line can be refused.
  if (view.LineCount >= kMaxLines) {
    ShowNotice(program, "ABORTING! The list is full: it holds " + std::to_string(kMaxLines) + " lines....");
    ReturnToListWindow(program);
    return;
  }
  if (view.LineCount > 0) {
    ++view.LineCount;
    // With Current 3 and 5 lines the count is now 6: 5 goes to 6, 4 to 5, 3 to 4, and slot 3 is
    // free.
    for (std::int16_t i = view.LineCount; i >= view.Current + 1; --i) MoveLineTo(program, i - 1, i);
  }
  if (InMoveMode(program)) {
    PutHeldLine(program, view.Current);
  } else {
    // The side tables are set as well, since the slot still holds the values of the line that was
    // moved down.
    StoreLine(program, std::string(79, ' '), view.Current);
    program.EntryInfo.SizeText[view.Current] = kNonFile;
    program.EntryInfo.DateText[view.Current] = std::string(10, ' ');
    program.EntryInfo.NoFile[view.Current] = 1;
  }
  if (view.LineCount <= kWindowRows) {
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
  }
  if (view.LineCount > 0) {
    program.ListChanged = true;
    DrawWindow(program);
    ShowCurrentEntry(program);
  }
}

void DeleteAt(Program& program) {
  SelectListWindow(program);
  ListViewRecord& view = program.ListView;
  const bool file_menu = !InMoveMode(program);
  // Move mode leaves the slot's text alone: when the list has one line nothing is shifted over it,
  // and the held line stays visible.
  if (file_menu) {
    // A list keeps at least one line: the only line is blanked instead.
    StoreLine(program, view.LineCount > 1 ? kRemovedEntry : std::string(79, ' '), view.Current);
    program.EntryInfo.SizeText[view.Current] = "";
    program.EntryInfo.DateText[view.Current] = "";
    program.EntryInfo.NoFile[view.Current] = 1;
  }
  if (view.Current != view.LineCount) {
    for (std::int16_t i = view.Current; i <= view.LineCount - 1; ++i) MoveLineTo(program, i + 1, i);
  }
  if (view.LineCount > 1) --view.LineCount;
  // True only when the last line was deleted: Current 5 of 5 leaves 4 lines, and the cursor goes
  // up to 4. With an only line, both stay at 1.
  if (view.LineCount + 1 == view.Current) --view.Current;
  if (view.LineCount < kWindowRows) {
    SetColour(program.screen(), Colour::kText);
    program.screen().ClrScr();
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
    // The increment in the next block undoes this; a list this short enters that block whenever
    // Top is at least 1.
    --view.Current;
  }
  // The lines from Top on no longer fill the window, so the page is pulled up to end at the last
  // line. With 20 lines and Top 6, a delete gives 19 - 6 = 13, which is below 14: Bottom becomes
  // 19 and, with PageLines 15, Top becomes 5.
  if (view.LineCount - view.Top < kWindowRows - 1) {
    view.Bottom = view.LineCount;
    view.Top = static_cast<std::int16_t>(view.LineCount - (view.PageLines - 1));
    ++view.Current;
    // In a list that still fills the window this cancels the increment, so Current keeps its line
    // number.
    if (view.Current > 1 && view.LineCount >= kWindowRows) --view.Current;
  }
  // Nothing is drawn in move mode: MoveLine may delete several lines in a row and draws once after
  // them. ListChanged is then set by the drop.
  if (file_menu && view.LineCount > 0) {
    program.ListChanged = true;
    DrawWindow(program);
    ShowCurrentEntry(program);
  }
}

}  // namespace

void DropHeldLine(Program& program) {
  if (!InMoveMode(program)) return;
  // The drop goes in before the line under the cursor.
  if (program.HeldLine.Lifted) {
    InsertLine(program);
    if (!program.HeldLine.Carried.empty()) {
      // InsertLine has left Current on the held line, and the carried lines are placed counting
      // from there. They are not drawn by that call, hence the second draw.
      PutCarriedLines(program);
      DrawWindow(program);
      ShowCurrentEntry(program);
    }
  } else {
    // A line that was not lifted is the only one and still fills slot 1, so the held copy is
    // written over it and the count stays.
    PutHeldLine(program, 1);
    program.ListChanged = true;
  }
  program.HeldLine.Lifted = false;
  // Set last, because InsertLine reads MenuState to choose the held line over a blank one and to
  // leave the journal alone. The change also ends the key loop in MoveLine.
  program.MenuState = Menu::kFiles;
}

void MoveLine(Program& program) {
  // MenuState must be kMoveMode already, or each DeleteLine would journal by itself and the key
  // loop would not run. The texts are taken before the lift, so one act covers lift and drop.
  const std::vector<std::string> before = ListTexts(program);
  SelectListWindow(program);
  ListViewRecord& view = program.ListView;
  // The cast assigns only the text, size, date and flag; Lifted and Carried are set separately
  // below.
  static_cast<HeldTextRecord&>(program.HeldLine) = TakeLine(program, view.Current);
  program.HeldLine.Carried.clear();
  view.HighlightColour = kBlinkingBlack;
  // The only line of a list stays where it is while it is held.
  program.HeldLine.Lifted = view.LineCount > 1;
  // Counted while Current is still the entry; after the delete another line stands there.
  const std::int16_t carried = file_commands::CarriedLines(program, view.Current);
  DeleteLine(program);
  // With MULTILINE the entry's continuation lines go out of the list with it, as long as
  // a line stays in the list.
  for (std::int16_t i = 0; i < carried && view.LineCount > 1; ++i) {
    // Each delete slides the next line up into Current, so the same index yields the continuation
    // lines in order. If an entry and one continuation line are the whole list, the first delete
    // leaves 1 line and the loop takes nothing.
    program.HeldLine.Carried.push_back(TakeLine(program, view.Current));
    DeleteLine(program);
  }
  DrawWindow(program);
  ShowCurrentEntry(program);

  while (InMoveMode(program)) {
    program.LastKey = ReadUpperCaseKey(program);
    if (program.LastKey == kEnter || program.LastKey == kEsc) {
      // Esc drops it too.
      DropHeldLine(program);
    } else if (program.LastKey == 0) {
      // A 0 announces an extended key, and its scan code is the next value read.
      program.LastKey = program.console.ReadKey();
      DispatchNavigationKey(program, program.LastKey);
    } else if (program.LastKey == kRepaintKey) {
      program.console.Repaint();
    }
    if (InMoveMode(program)) {
      DrawWindow(program);
      ShowCurrentEntry(program);
    }
  }
  program.LastKey = ' ';
  view.HighlightColour = 0;
  ShowCurrentEntry(program);
  JournalListChange(program, "move", before);
}

}  // namespace quaylot
