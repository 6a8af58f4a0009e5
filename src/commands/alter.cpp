// SPDX-License-Identifier: MIT
#include "commands/alter.h"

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

constexpr std::size_t kNameRoom = 30;
constexpr std::size_t kDescriptionRoom = 65;
constexpr std::size_t kWholeLineFill = 126;

int CurrentRow(const Program& program) { return program.ListView.Current - program.ListView.Top + 1; }

// Where the description of an entry line begins, as an index: the start of the word
// that covers the description column, or the first word after it when that column is
// blank; the line's length when there is none.
std::size_t DescriptionStart(std::string_view line, std::size_t desc_column) {
  const std::size_t at = desc_column - 1;
  if (at < line.size() && line[at] != ' ') {
    std::size_t start = at;
    while (start > 0 && line[start - 1] != ' ') --start;
    return start;
  }
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] != ' ') return i;
  }
  return line.size();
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
  std::string result = EditLine(program, line, 1, row, 127, kTextEditMode);
  // Free text must still read as free text when the list is loaded again.
  if (free_text && !result.empty() && !IsNonFileMark(static_cast<std::uint8_t>(result[0]))) {
    result = program.Settings.TextFlag.str() + result;
  }
  FinishAlter(program, PadRight(result, kWholeLineFill));
}

void AlterDescription(Program& program, const std::string& line) {
  // The loader keeps the column within 14 to 20; the field must fit the row whatever.
  const std::size_t desc_column = std::clamp<std::size_t>(program.DescColumn, 14, 20);
  // The name is the word before the first blank, but never less than the name field the
  // loader found the file by: a name with a blank in it ("MY FILE.ZIP") stays whole.
  const std::size_t name_end = std::min(std::max(line.find(' '), NameField(line).size()), kNameRoom);
  const std::string name_part = PadRight(line.substr(0, name_end), desc_column - 1);
  ShowEditModeBar(program);
  std::size_t start = DescriptionStart(line, desc_column);
  if (start < name_end) start = std::min(line.find_first_not_of(' ', name_end), line.size());
  const std::string description = line.substr(start, kDescriptionRoom);
  const int row = CurrentRow(program);
  const int column = static_cast<int>(desc_column);
  program.screen().GotoXY(column, row);
  const std::string result = EditLine(program, description, column, row, 78 - column, kTextEditMode);
  FinishAlter(program, name_part + PadRight(result, kDescriptionRoom));
}

}  // namespace

void Alter(Program& program) {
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

}  // namespace quaylot
