// SPDX-License-Identifier: MIT
#include "list/list_saver.h"

#include "text/colour_code.h"
#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_write.h"
#include "platform/files.h"

namespace quaylot {

std::string SavedForm(const std::string& line, std::uint8_t no_file) {
  if (HoldsColourCode(line)) return TrimTrailingBlanks(line);
  return line.substr(0, no_file == 0 ? kSavedEntryWidth : kSavedTextWidth);
}

namespace {

// The lines SaveList writes, each with the form the loader gives it, for the merge.
std::vector<MergeLine> SavedLines(const Program& program) {
  std::vector<MergeLine> lines;
  lines.reserve(static_cast<std::size_t>(std::max<int>(program.ListView.LineCount, 0)));
  for (std::int16_t i = 1; i <= program.ListView.LineCount && i <= kMaxLines; ++i) {
    const std::string line = FetchLine(program, i);
    if (line == kRemovedEntry) continue;
    lines.push_back(MergeLine{HeldForm(line), SavedForm(line, program.EntryInfo.NoFile[static_cast<std::size_t>(i)])});
  }
  return lines;
}

}  // namespace

// The whole file is built in memory and replaces the old one in one step, so a save
// that fails halfway leaves the previous list whole. What another program wrote to the
// list since it was loaded is merged in (list_write.h).
ListResult SaveList(Program& program) {
  const ListWrite write = WriteListFile(program, ListFileOf(program, program.CurrentDir), SavedLines(program));
  program.SaveFailed = write.status != dos::kOk;
  if (write.status != dos::kOk) {
    return ListFailure(write.clashed ? ListResult::Failure::kNotRescued : ListResult::Failure::kNotSaved, write.status,
                       program.CurrentDir);
  }
  program.ListChanged = false;
  if (write.rescue_path.empty()) return {};
  ListResult rescued{ListResult::Failure::kRescued, dos::kOk, {}};
  rescued.rescue_path = write.rescue_path;
  return rescued;
}

std::int16_t RescueList(Program& program, std::string& written) {
  return RescueListLines(ListFileOf(program, program.CurrentDir), SavedLines(program), written);
}

}  // namespace quaylot
