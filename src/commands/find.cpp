// SPDX-License-Identifier: MIT
#include "commands/find.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "text/text.h"
#include "commands/list_search.h"
#include "editor/line_editor.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr int kFieldColumn = 16;
constexpr int kFieldLength = 40;
constexpr std::size_t kDirectoryRoom = 40;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr int kNoticeMs = 1000;  // how long Find's notices stay

void ClearPromptAtRowTwo(Program& program) {
  program.screen().ClrScr();
  program.screen().GotoXY(1, 2);
}

// The prompt both forms share. False when the operator left the field empty: then
// nothing is sought.
bool AskSearchText(Program& program) {
  Screen& screen = program.screen();
  SelectPromptWindow(program);
  screen.ClrScr();
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(1, 2);
  screen.Write("Search string: ");
  SetColour(screen, Colour::kText);
  screen.GotoXY(kFieldColumn, 2);
  screen.Write(program.SearchText);
  screen.GotoXY(kFieldColumn, 2);
  // Esc gives the old text back, so F and Esc seek it again from the new place.
  const std::string typed = EditLine(program, program.SearchText, kFieldColumn, 2, kFieldLength, EditMode::kPrompt);
  ClearPromptAtRowTwo(program);
  program.SearchText = UpperCase(TrimTrailingBlanks(typed));
  if (program.SearchText.empty()) return false;
  screen.Write("Searching for '" + program.SearchText.str() + "'....");
  return true;
}

void ShowNoMatch(Program& program) {
  program.screen().Write("No match found!");
  program.console.Delay(kNoticeMs);
  program.screen().ClrScr();
}

// The directory of a directory-menu line: its text before the first blank.
std::string DirectoryOfLine(const std::string& line) {
  return line.substr(0, std::min(line.find(' '), kDirectoryRoom));
}

enum class ListRead { kMatched, kNoMatch, kNotFound, kUnreadable, kSkipped };

// Above this size a list file is searched line by line instead of whole, so that a
// stray huge file costs no more memory than a read buffer.
constexpr std::int64_t kWholeFileLimit = 16 * 1024 * 1024;

ListRead SearchLineByLine(FileServices& files, const FilePath& path, std::string_view upper_text,
                          std::size_t& found_line) {
  TextReader reader;
  if (reader.OpenList(files, path) != dos::kOk) return ListRead::kUnreadable;
  std::string line;
  std::size_t number = 0;
  while (reader.ReadLine(line, 127)) {
    ++number;
    if (LineMatches(line, upper_text)) {
      found_line = number;
      return ListRead::kMatched;
    }
  }
  return reader.Status() == dos::kOk ? ListRead::kNoMatch : ListRead::kUnreadable;
}

// Searches one list file, read whole. A file that opened but failed before its end is
// unreadable, so no line of it counts as searched.
ListRead SearchListFile(FileServices& files, const FilePath& path, std::string_view upper_text, std::vector<char>& data,
                        std::size_t& found_line) {
  // A write that a crash cut short is put whole first, as for every read of a list.
  RepairInterruptedWrite(files, path);
  ByteFile file;
  const std::int16_t status = file.OpenRead(files, path);
  if (status == dos::kFileNotFound) return ListRead::kNotFound;
  if (status != dos::kOk) return ListRead::kSkipped;
  const std::int64_t expected = std::max<std::int64_t>(file.Size(), 0);
  if (expected > kWholeFileLimit) {
    file.Close();
    return SearchLineByLine(files, path, upper_text, found_line);
  }
  const std::size_t room = static_cast<std::size_t>(expected) + kReadBlock;
  if (data.size() < room) data.resize(room);
  std::size_t size = 0;
  for (;;) {
    if (data.size() - size < kReadBlock) {
      // The file grew while it was read.
      if (data.size() > static_cast<std::size_t>(kWholeFileLimit)) {
        file.Close();
        return SearchLineByLine(files, path, upper_text, found_line);
      }
      data.resize(data.size() * 2);
    }
    const ByteCount got = file.Read(data.data() + size, data.size() - size);
    if (got.failed) return ListRead::kUnreadable;
    if (got.bytes == 0) break;
    size += got.bytes;
  }
  file.Close();
  found_line = FirstMatchingLine(std::string_view(data.data(), size), upper_text);
  return found_line > 0 ? ListRead::kMatched : ListRead::kNoMatch;
}

}  // namespace

void FindInList(Program& program) {
  if (!AskSearchText(program)) {
    ReturnToListWindow(program);
    return;
  }
  ListViewRecord& view = program.ListView;
  std::int16_t p = view.Current;
  bool matched = false;
  do {
    if (p < view.LineCount) ++p;
    matched = LineMatches(FetchLine(program, p), program.SearchText);
  } while (!matched && p < view.LineCount);
  // The current line itself is never a result.
  const bool hit = matched && p != view.Current;

  SelectPromptWindow(program);
  ClearPromptAtRowTwo(program);
  if (!hit) {
    ShowNoMatch(program);
    ReturnToListWindow(program);
    return;
  }
  view.Current = p;
  view.Top = p;
  view.Bottom = static_cast<std::int16_t>(p + 14);
  view.PageLines = 15;
  if (view.Bottom >= view.LineCount) {
    view.Top = static_cast<std::int16_t>(view.LineCount - 14);
    view.Bottom = view.LineCount;
  }
  if (view.LineCount < 15) {
    view.Top = 1;
    view.PageLines = view.LineCount;
    view.Bottom = view.LineCount;
  }
  DrawFileScreen(program);
}

void FindInDirectories(Program& program) {
  program.FindJump = false;
  if (!AskSearchText(program)) {
    ReturnToListWindow(program);
    return;
  }
  Screen& screen = program.screen();
  ReturnToListWindow(program);
  ListViewRecord& view = program.ListView;
  std::vector<char> data;  // one read buffer for every list file
  bool matched = false;
  std::int16_t d = static_cast<std::int16_t>(view.Current - 1);
  do {
    program.FoundLine = 0;
    ++d;
    // The highlight on the list about to be read, and what the last one gave.
    program.console.Present();
    const std::string dir = DirectoryOfLine(FetchLine(program, d));
    const std::string list_text = dir + "\\" + program.Settings.ListFileName.str();
    std::size_t found_line = 0;
    switch (SearchListFile(program.files, ListFileOf(program, dir), program.SearchText, data, found_line)) {
      case ListRead::kMatched:
        matched = true;
        program.FoundLine =
            static_cast<std::int16_t>(std::min<std::size_t>(found_line, std::numeric_limits<std::int16_t>::max()));
        break;
      case ListRead::kNotFound:
        SelectPromptWindow(program);
        ClearPromptAtRowTwo(program);
        screen.Write(list_text + " not found, continuing....");
        // The sysop's only sign that an area has no list: painted now, not left to the
        // pace of the walk's paints, and held as long as Find's other notices.
        program.console.Delay(kNoticeMs);
        SelectListWindow(program);
        break;
      case ListRead::kUnreadable:
        // Held for a second: the operator should know this list was not searched.
        ShowNotice(program, list_text + " cannot be read, continuing....");
        ReturnToListWindow(program);
        break;
      case ListRead::kNoMatch:
      case ListRead::kSkipped:
        break;
    }
    if (!matched) CursorDown(program);
  } while (!matched && d < view.LineCount);

  if (matched) program.FindJump = true;
  SelectPromptWindow(program);
  ClearPromptAtRowTwo(program);
  if (!matched) ShowNoMatch(program);
  ReturnToListWindow(program);
}

}  // namespace quaylot
