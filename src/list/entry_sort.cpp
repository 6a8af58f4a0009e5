// SPDX-License-Identifier: MIT
#include "list/entry_sort.h"

#include <string>

#include "list/continuation_line.h"
#include "list/line_store.h"
#include "list/list_file.h"

namespace quaylot {
namespace {

// A file entry, present or missing. The flags describe the positions as they were
// loaded.
bool IsEntry(const Program& program, std::int16_t n) {
  if (n < 1 || n > kMaxLines) return false;
  const auto i = static_cast<std::size_t>(n);
  return program.EntryInfo.NoFile[i] == 0 || IsMissingMarker(program.EntryInfo.SizeText[i]);
}

// A line below an entry that goes on describing it.
bool IsContinuation(const Program& program, std::int16_t n) {
  return n <= program.ListView.LineCount && !IsEntry(program, n) && IsContinuationLine(FetchLine(program, n));
}

// Entries move; every other line stays where it is, and so does an entry that owns the
// continuation line below it, so that a description never ends up under another file.
// Continuation lines are fixed, so the answer holds for the whole sort.
bool IsSortable(const Program& program, std::int16_t n) {
  return IsEntry(program, n) && !IsContinuation(program, static_cast<std::int16_t>(n + 1));
}

std::uint8_t FirstByte(const std::string& line) {
  return line.empty() ? 0 : static_cast<std::uint8_t>(line.front());
}

}  // namespace

void SortEntries(Program& program) {
  const std::int16_t count = program.ListView.LineCount;
  std::int16_t a = 1;
  for (;;) {
    while (a <= count && !IsSortable(program, a)) ++a;
    std::int16_t d = static_cast<std::int16_t>(a + 1);
    while (d <= count && IsSortable(program, d)) ++d;
    SortRun(program, a, d);
    a = d;
    if (a >= count) break;
  }
}

// A bubble sort with one pass per line and a strictly-less swap: stable, and it needs
// nothing beyond the one line held aside.
void SortRun(Program& program, std::int16_t a, std::int16_t b) {
  if (a < 1 || b > kMaxLines + 1 || a >= b) return;
  for (int pass = 0; pass < b - a; ++pass) {
    for (std::int16_t j = a; j <= b - 2; ++j) {
      const std::string upper = FetchLine(program, j);
      const std::string lower = FetchLine(program, static_cast<std::int16_t>(j + 1));
      if (FirstByte(lower) < FirstByte(upper)) {
        StoreLine(program, lower, j);
        StoreLine(program, upper, static_cast<std::int16_t>(j + 1));
      }
    }
  }
}

}  // namespace quaylot
