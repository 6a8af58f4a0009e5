// SPDX-License-Identifier: MIT
#include "commands/target_dir.h"

#include "text/text.h"
#include "editor/line_editor.h"
#include "screen/prompt_rows.h"
#include "state/screen_layout.h"

namespace quaylot::file_commands {
namespace {
// Asks for a target directory on the second prompt row and tests targets before files go there.
// Typed text passes through TargetAsTyped, so the checks get it already trimmed.
constexpr int kTargetColumn = 23;
constexpr int kTargetRoom = 40;
}  // namespace

std::string AskTargetDirectory(Program& program, std::string_view prompt, std::string_view previous) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  SetColour(screen, Colour::kLabel);
  screen.GotoXY(1, 2);
  screen.Write(prompt);
  screen.GotoXY(kTargetColumn, 2);
  // Only the first 40 characters are drawn, which keeps a longer previous target inside its field;
  // EditLine still gets it whole.
  screen.Write(previous.substr(0, kTargetRoom));
  screen.GotoXY(kTargetColumn, 2);
  const std::string typed = EditLine(program, previous, kTargetColumn, 2, kTargetRoom, EditMode::kPrompt);
  return TargetAsTyped(typed);
}

std::string TargetAsTyped(std::string_view typed) { return StripTrailingBackslash(TrimTrailingBlanks(typed)); }

bool IsNoTarget(const Program& program, std::string_view target) {
  return target.empty() || UpperCase(target) == UpperCase(program.CurrentDir);
}

std::optional<std::string> NoTargetRefusal(const Program& program, std::string_view target) {
  // Tested before IsNoTarget, which is also true for an empty target and would give the wrong
  // reason.
  if (target.empty()) return std::string("no target directory");
  if (IsNoTarget(program, target)) return std::string("the target is the entry's own directory");
  return std::nullopt;
}

bool NamesListFile(FileServices& files, const FilePath& destination, const FilePath& target_list) {
  // Equal paths settle it without SameFile; a directory spelt differently is left to that call.
  if (destination.dir == target_list.dir && UpperCase(destination.name) == UpperCase(target_list.name)) return true;
  return SameFile(files, destination, target_list);
}

}  // namespace quaylot::file_commands
