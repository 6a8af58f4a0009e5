#include "list/list_saver.h"

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/files.h"

namespace quaylot {
namespace {

constexpr std::size_t kPresentWidth = 60;
constexpr std::size_t kNoFileWidth = 79;

std::string SavedForm(const std::string& line, std::uint8_t no_file) {
  if (line.find(static_cast<char>(22)) != std::string::npos) return TrimTrailingBlanks(line);
  return line.substr(0, no_file == 0 ? kPresentWidth : kNoFileWidth);
}

}  // namespace

// The whole file is built in memory and replaces the old one in one step, so a save
// that fails halfway leaves the previous list whole.
ListResult SaveList(Program& program) {
  std::string content;
  content.reserve(static_cast<std::size_t>(program.ListView.LineCount) * (kNoFileWidth + 2));
  for (std::int16_t i = 1; i <= program.ListView.LineCount && i <= kMaxLines; ++i) {
    const std::string line = FetchLine(program, i);
    if (line == kRemovedEntry) continue;
    content += SavedForm(line, program.EntryInfo.NoFile[static_cast<std::size_t>(i)]);
    content += "\r\n";
  }

  const std::int16_t status = ReplaceFile(program.files, ListFileOf(program, program.CurrentDir), content);
  if (status != dos::kOk) return ListFailure(ListResult::Failure::kNotSaved, status, program.CurrentDir);
  program.ListChanged = false;
  return {};
}

}  // namespace quaylot
