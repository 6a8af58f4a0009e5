// SPDX-License-Identifier: MIT
#include "commands/alter.h"

#include "board/act_journal.h"

#include <algorithm>
#include <string>

#include "text/text.h"
#include "editor/edit_mode_bar.h"
#include "editor/line_editor.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr std::size_t kDescriptionRoom = 65;
constexpr std::size_t kWholeLineFill = 126;
constexpr int kWholeLineLength = 127;

// Whether the editor gave back the text it was given (Enter at once, Esc, typing
// undone), blanks at the end not counting. Such an Alter stores the line as it was,
// byte for byte: rebuilding it would move a description, cut one longer than the
// field, or join text to the name.
bool Unedited(std::string_view result, std::string_view initial, std::size_t max_length) {
  return TrimTrailingBlanks(result) == TrimTrailingBlanks(initial.substr(0, max_length));
}

void FinishAlter(Program& program, std::string_view new_line) {
  StoreLine(program, new_line, program.ListView.Current);
  program.ListChanged = true;
  AdvanceCursor(program);
  DrawFileScreen(program);
  SetColour(program.screen(), Colour::kText);
  CursorToCurrentRow(program);
}

// A free-text line, or an entry line without a single blank, is edited whole in the
// scrolling field.
void AlterWholeLine(Program& program, const std::string& line, bool free_text) {
  ShowEditModeBar(program);
  const int row = CurrentRow(program);
  program.screen().GotoXY(1, row);
  std::string result = EditLine(program, line, 1, row, kWholeLineLength, EditMode::kTextEdit);
  if (Unedited(result, line, kWholeLineLength)) {
    FinishAlter(program, line);
    return;
  }
  // Free text must still read as free text when the list is loaded again.
  if (free_text && !result.empty() && !IsNonFileMark(static_cast<std::uint8_t>(result[0]))) {
    result = program.Settings.TextFlag.str() + result;
  }
  FinishAlter(program, PadRight(result, kWholeLineFill));
}

// The name is the name field the loader found the file by (a name may hold blanks:
// "MY FILE.ZIP"), and the description everything after it, from its first non-blank:
// text glued to a full name from column 13 is description, never part of the name.
void AlterDescription(Program& program, const std::string& line) {
  // The loader keeps the column within 14 to 20; the field must fit the row whatever.
  const std::size_t desc_column = std::clamp<std::size_t>(program.DescColumn, 14, 20);
  const std::string_view name = NameField(line);
  const std::string name_part = PadRight(name, desc_column - 1);
  ShowEditModeBar(program);
  const std::size_t start = std::min(line.find_first_not_of(' ', kNameFieldWidth), line.size());
  const std::string description = line.substr(start, kDescriptionRoom);
  const int row = CurrentRow(program);
  const int column = static_cast<int>(desc_column);
  const int length = 78 - column;
  // A description that stands elsewhere on the row is shown where it is edited.
  if (start != desc_column - 1) {
    program.screen().GotoXY(static_cast<int>(name.size()) + 1, row);
    program.screen().Write(std::string(desc_column - 1 - name.size(), ' '));
    DrawField(program, description, column, row, length);
  }
  program.screen().GotoXY(column, row);
  const std::string result = EditLine(program, description, column, row, length, EditMode::kTextEdit);
  FinishAlter(program, Unedited(result, description, static_cast<std::size_t>(length))
                           ? line
                           : name_part + PadRight(result, kDescriptionRoom));
}

void AlterLine(Program& program) {
  SelectListWindow(program);
  const std::int16_t n = program.ListView.Current;
  if (n < 1 || n > kMaxLines) return;
  const std::string line = FetchLine(program, n);
  const bool present = program.EntryInfo.NoFile[n] == 0;
  // The entry of a missing file is left alone.
  if (!present && IsMissingMarker(program.EntryInfo.SizeText[n])) return;
  if (program.Settings.Sound) program.console.Tone(present ? 3000 : 750, 150);
  if (!present) {
    AlterWholeLine(program, line, true);
  } else if (line.find(' ') == std::string::npos) {
    // No blank ends the name, so there is no name part to keep apart: the line itself is
    // edited, and nothing but this line goes into it.
    AlterWholeLine(program, line, false);
  } else {
    AlterDescription(program, line);
  }
}

}  // namespace

void Alter(Program& program) {
  const std::vector<std::string> before = ListTexts(program);
  AlterLine(program);
  JournalListChange(program, "alter", before);
}

}  // namespace quaylot
