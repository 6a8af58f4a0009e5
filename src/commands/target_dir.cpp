#include "commands/target_dir.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/text.h"
#include "editor/line_editor.h"
#include "screen/prompt_rows.h"
#include "state/screen_layout.h"

namespace quaylot::file_commands {
namespace {
constexpr int kTargetColumn = 23;
constexpr int kTargetRoom = 40;
constexpr std::size_t kCtrlZWindow = 128;  // the tail in which an end-of-file mark is cut
}  // namespace

std::string AskTargetDirectory(Program& program, std::string_view prompt, std::string_view previous) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(1, 2);
  screen.Write(prompt);
  screen.GotoXY(kTargetColumn, 2);
  screen.Write(previous.substr(0, kTargetRoom));
  screen.GotoXY(kTargetColumn, 2);
  const std::string typed = EditLine(program, previous, kTargetColumn, 2, kTargetRoom, kPromptMode);
  return StripTrailingBackslash(TrimTrailingBlanks(typed));
}

bool IsNoTarget(const Program& program, std::string_view target) {
  return target.empty() || UpperCase(target) == UpperCase(program.CurrentDir);
}

bool NamesListFile(FileServices& files, const FilePath& destination, const FilePath& target_list) {
  if (destination.dir == target_list.dir && UpperCase(destination.name) == UpperCase(target_list.name)) return true;
  return SameFile(files, destination, target_list);
}

namespace {
// Only a regular file is read here: a device (a link to /dev/zero) would never end.
bool IsRegularFile(FileServices& files, const FilePath& path) {
  std::int16_t status = dos::kOk;
  return FindFile(files, path, status).has_value();
}
}  // namespace

bool ListIsFull(FileServices& files, const FilePath& list_file) {
  if (!IsRegularFile(files, list_file)) return false;
  TextReader reader;
  if (reader.Open(files, list_file) != dos::kOk) return false;
  int lines = 0;
  std::string line;
  do {
    if (!reader.ReadLine(line) && reader.Status() != dos::kOk) return false;
    if (++lines >= kMaxLines) return true;
  } while (!reader.Eof());
  return false;
}

bool EndsInsideALine(FileServices& files, const FilePath& list_file) {
  if (!IsRegularFile(files, list_file)) return false;
  ByteFile file;
  if (file.OpenRead(files, list_file) != dos::kOk) return false;
  const std::int64_t size = file.Size();
  if (size <= 0) return false;
  // The mark is looked for in the last 128 bytes; one byte more tells what precedes it.
  const std::int64_t take = std::min<std::int64_t>(size, kCtrlZWindow + 1);
  std::vector<char> tail(static_cast<std::size_t>(take));
  std::int16_t status = dos::kOk;
  if (file.Seek(size - take) != dos::kOk || file.Read(tail.data(), tail.size(), status) != take) return false;
  const std::size_t from = tail.size() > kCtrlZWindow ? 1 : 0;
  std::size_t end = tail.size();
  if (const void* mark = std::memchr(tail.data() + from, 26, tail.size() - from)) {
    end = static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data());
  }
  if (end == 0) return false;  // the file is nothing but the mark
  const char last = tail[end - 1];
  return last != '\n' && last != '\r';
}

}  // namespace quaylot::file_commands
