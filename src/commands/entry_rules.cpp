// SPDX-License-Identifier: MIT
#include "commands/entry_rules.h"

#include <string>

#include "list/continuation_line.h"
#include "list/line_store.h"
#include "list/list_file.h"

namespace quaylot::file_commands {


// Tells whether the current line stands for a file, counts the continuation lines below it, and
// turns such a group into placeholders. Line numbers start at 1 and index the EntryInfo arrays
// directly, so a number outside 1 to kMaxLines is treated as having no file before any array is
// read.
bool CurrentHasNoFile(const Program& program) {
  const std::int16_t n = program.ListView.Current;
  return n < 1 || n > kMaxLines || program.EntryInfo.NoFile[n] == 1;
}

std::optional<std::string> NoFileRefusal(const Program& program) {
  if (!CurrentHasNoFile(program)) return std::nullopt;
  const std::int16_t n = program.ListView.Current;
  // CurrentHasNoFile is also true for a line out of range, so the range is tested again before
  // SizeText is indexed.
  if (n >= 1 && n <= kMaxLines && IsMissingMarker(program.EntryInfo.SizeText[n].str())) {
    return "the file is missing (MISSING in the list)";
  }
  return "the line stands for no present file";
}

std::int16_t CarriedLines(const Program& program, std::int16_t n) {
  if (!program.Settings.MultiLine) return 0;
  std::int16_t carried = 0;
  while (n + carried < program.ListView.LineCount && n + carried < kMaxLines &&
         IsContinuationLine(FetchLine(program, static_cast<std::int16_t>(n + carried + 1)))) {
    ++carried;
  }
  return carried;
}

void MarkCurrentRemoved(Program& program, std::string_view marker, std::int16_t carried) {
  for (std::int16_t i = 0; i <= carried; ++i) {
    const auto n = static_cast<std::int16_t>(program.ListView.Current + i);
    StoreLine(program, kRemovedEntry, n);
    if (n >= 1 && n <= kMaxLines) {
      program.EntryInfo.SizeText[n] = marker;
      program.EntryInfo.DateText[n] = std::string(10, ' ');
      program.EntryInfo.NoFile[n] = 1;
    }
  }
  program.ListChanged = true;
}

}  // namespace quaylot::file_commands
