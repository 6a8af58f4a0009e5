/*
 * Writes the file commands' prompts and notices, reads their yes/no answers, and takes names from
 * list lines or marks the current one as removed. The functions that write to the screen select
 * the prompt window and leave it selected, so a command has to select the list window again before
 * it places the cursor there.
 */
#include "commands/prompt_rows.h"

#include <algorithm>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "screen/screens.h"

namespace quaylot::file_commands {

namespace {
constexpr int kPromptWidth = 78;
constexpr int kNoticeMs = 1000;
}  // namespace

void ClearPromptRows(Program& program) {
  SelectPromptWindow(program);
  program.screen().ClrScr();
}

void WritePrompt(Program& program, int column, std::string_view text) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  screen.TextColor(14);
  screen.GotoXY(column, 2);
  screen.Write(text);
  screen.TextColor(3);
}

bool ReadYesNo(Program& program) {
  const std::uint8_t key = program.console.ReadKey();
  // The scan code of an extended key is part of the same press; it must not be taken
  // for a letter (Shift-F6 sends the scan code of "Y").
  if (key == 0) program.console.ReadKey();
  program.LastKey = static_cast<std::uint8_t>(UpperCase(std::string(1, static_cast<char>(key)))[0]);
  return program.LastKey == 'Y';
}

void ShowNotice(Program& program, std::string_view text, int column, bool clear) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  if (clear) {
    screen.TextColor(3);
    screen.TextBackground(0);
    screen.ClrScr();
  }
  // Keeps the length below from going negative: column 22 leaves 78 - 22 = 56 characters, ending
  // in column 77, and column 78 leaves none.
  column = std::clamp(column, 1, kPromptWidth);
  screen.TextColor(12);
  screen.GotoXY(column, 2);
  // The last cell of the window's last row would scroll it.
  screen.Write(text.substr(0, static_cast<std::size_t>(kPromptWidth - column)));
  program.console.Delay(kNoticeMs);
  screen.TextColor(3);
  screen.ClrScr();
}

std::string NameField(std::string_view line) { return TrimTrailingBlanks(line.substr(0, 12)); }

std::string MovedEntryName(std::string_view line) {
  // Without a blank in the line, find gives npos and the minimum is 30; a line that begins with a
  // blank gives an empty name.
  return std::string(line.substr(0, std::min(line.find(' '), std::size_t{30})));
}

FilePath ListFileOf(const Program& program, std::string_view dir) {
  return FilePath::Path(std::string(dir) + "\\" + program.Settings.ListFileName.str());
}

bool CurrentHasNoFile(const Program& program) {
  const std::int16_t n = program.ListView.Current;
  // The range test comes first, so NoFile is not indexed outside 1 to kMaxLines; a cursor out of
  // range counts as having no file.
  return n < 1 || n > kMaxLines || program.EntryInfo.NoFile[n] == 1;
}

void MarkCurrentRemoved(Program& program, std::string_view marker) {
  const std::int16_t n = program.ListView.Current;
  StoreLine(program, kRemovedEntry, n);
  if (n >= 1 && n <= kMaxLines) {
    program.EntryInfo.SizeText[n] = marker;
    program.EntryInfo.DateText[n] = std::string(10, ' ');
    program.EntryInfo.NoFile[n] = 1;
  }
  program.ListChanged = true;
}

}  // namespace quaylot::file_commands
