// SPDX-License-Identifier: MIT
// quaylot prune --missing: the entries of files that are gone taken out of the lists.
#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/area_prune.h"
#include "board/report_text.h"
#include "console/headless_console.h"
#include "text/text.h"

namespace quaylot {
namespace {

constexpr std::string_view kUsage = "quaylot prune --missing [--dry-run] [--quiet] [AREA...]";

enum { kMissing, kDryRun, kQuiet };
// The last field ties an option word to the enum value that RunPruneCommand passes to Has, so a
// new option needs an entry in both.
constexpr KnownOption kOptions[] = {
    {"missing", '\0', "", kMissing},
    {"dry-run", '\0', "", kDryRun},
    {"quiet", '\0', "", kQuiet},
};

// Only 1 takes the singular: 1 gives "1 line", while 0 gives "0 lines".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Bad arguments or a failed choice of areas end the run with kCommandUsage before PruneMissing
// touches a list. After that, areas are handled one by one, and a failure in one does not stop the
// next.
int RunPruneCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  // Help is answered before --missing is demanded, so --help works alone.
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  // The one kind of pruning there is, named so that a script says what it asks for.
  if (!arguments->Has(kMissing)) return RefuseArguments("prune takes out the entries of --missing files only", kUsage, err);
  const bool dry_run = arguments->Has(kDryRun);
  const bool quiet = arguments->Has(kQuiet);
  HeadlessConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, arguments->names, false, err);
  if (!areas) return kCommandUsage;

  int code = 0;
  for (const std::string& dir : *areas) {
    const std::string area = OutsideText(dir);
    const AreaPrune result = PruneMissing(program, dir, dry_run);
    if (!result.ok) {
      std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), OutsideText(result.error).c_str());
      // Later areas that succeed do not reset this code.
      code = kCommandFailed;
      continue;
    }
    // Quiet drops only the "no entry" line; removed lines, totals and errors still print.
    if (quiet && result.removed.empty()) continue;
    for (const PrunedLine& line : result.removed) {
      std::fprintf(out, "%s: %s: line %d: %s\n", area.c_str(), dry_run ? "would take out" : "took out", line.line,
                   OutsideText(TrimTrailingBlanks(line.text)).c_str());
    }
    if (result.removed.empty()) {
      std::fprintf(out, "%s: no entry of a missing file\n", area.c_str());
    } else {
      // Entries and lines are counted apart: one entry that spans three lines gives "1 entry of a
      // missing file taken out (3 lines)".
      std::fprintf(out, "%s: %s %s (%s)%s\n", area.c_str(),
                   Count(result.entries, "entry of a missing file", "entries of missing files").c_str(),
                   dry_run ? "to take out" : "taken out",
                   Count(result.removed.size(), "line", "lines").c_str(), dry_run ? " (dry run: nothing written)" : "");
    }
  }
  // Output that could not be written fails the command even when each area succeeded; removals
  // already made are not rolled back here.
  if (!OutputWritten(out, err)) return kCommandFailed;
  return code;
}

}  // namespace quaylot
