#include "commands/entry_rules.h"

#include <algorithm>
#include <string>

#include "list/line_store.h"
#include "list/list_file.h"
#include "text/text.h"

namespace quaylot::file_commands {

std::string NameField(std::string_view line) { return TrimTrailingBlanks(line.substr(0, 12)); }

std::string MovedEntryName(std::string_view line) {
  return std::string(line.substr(0, std::min(line.find(' '), std::size_t{30})));
}

FilePath ListFileOf(const Program& program, std::string_view dir) {
  return FilePath::Path(std::string(dir) + "\\" + program.Settings.ListFileName.str());
}

bool CurrentHasNoFile(const Program& program) {
  const std::int16_t n = program.ListView.Current;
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
