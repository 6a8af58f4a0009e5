// SPDX-License-Identifier: MIT
// quaylot clean: the present files the SALE list names deleted and the list written
// without them, as C on the directory menu does, through the same work.
#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/report_text.h"
#include "commands/erase_clean.h"
#include "console/headless_console.h"

namespace quaylot {
namespace {

// Erases the files the SALE list names, or with --dry-run only tells which they would be. The
// configuration is read first, then CleanWork does the work, and the rest turns its result into a
// report on `out`, problems on `err` and an exit code.
constexpr std::string_view kUsage = "quaylot clean [--dry-run]";

enum { kDryRun };
constexpr KnownOption kOptions[] = {{"dry-run", '\0', "", kDryRun}};

// The number with its noun: 1 gives "1 listed file", 0 and 2 give "0 listed files" and "2 listed
// files".
std::string Files(std::size_t n) { return std::to_string(n) + (n == 1 ? " listed file" : " listed files"); }

}  // namespace

int RunCleanCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  if (!arguments->names.empty()) return RefuseArguments("clean takes no area: it cleans the SALE directory", kUsage, err);
  const bool dry_run = arguments->Has(kDryRun);
  HeadlessConsole console;
  Program program(console);
  // Called to read the configuration; the areas it returns are not used. It must come before
  // SaleDir is read below.
  if (!ChooseAreas(program, config_file, {}, false, err)) return kCommandUsage;
  const std::string area = OutsideText(program.Settings.SaleDir.str());

  const file_commands::CleanOutcome cleaned = file_commands::CleanWork(program, dry_run);
  if (!cleaned.outcome.done()) {
    std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), OutsideText(cleaned.outcome.notice).c_str());
    return kCommandFailed;
  }
  int code = 0;
  if (!cleaned.listed) {
    std::fprintf(out, "%s: no list file; nothing erased\n", area.c_str());
  } else if (dry_run) {
    std::string names;
    // Each name brings its own leading blank, so two names read "would erase 2 listed files: A.ZIP
    // B.ZIP", and with none the colon is dropped too.
    for (const std::string& name : cleaned.erased) names += " " + OutsideText(name);
    std::fprintf(out, "%s: would erase %s%s%s (dry run: nothing changed)\n", area.c_str(),
                 Files(cleaned.erased.size()).c_str(), names.empty() ? "" : ":", names.c_str());
  } else {
    std::fprintf(out, "%s: erased %s\n", area.c_str(), Files(cleaned.erased.size()).c_str());
    // The files are already erased here, so a failed save does not take back the line above; it
    // only turns the exit code to 1. Files that were kept are told as well, even after a failed
    // save.
    if (!SavedOrRescued(program, cleaned.saved, area, err)) code = kCommandFailed;
    if (cleaned.kept > 0) {
      std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), cleaned.KeptNotice().c_str());
      code = kCommandFailed;
    }
  }
  if (!OutputWritten(out, err)) return kCommandFailed;
  return code;
}

}  // namespace quaylot
