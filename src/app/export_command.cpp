// SPDX-License-Identifier: MIT
// quaylot export --descript-ion: an area's list written out as its DESCRIPT.ION.
#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/area_export.h"
#include "board/report_text.h"
#include "console/headless_console.h"

namespace quaylot {
namespace {

// Parses the arguments, chooses the areas and hands them one at a time to ExportDescriptionFile,
// whose result becomes a single line per area. Usage errors return before an area is exported. One
// Program on a HeadlessConsole serves the whole run.
constexpr std::string_view kUsage = "quaylot export --descript-ion AREA...";

enum { kDescriptIon };
constexpr KnownOption kOptions[] = {
    {"descript-ion", '\0', "", kDescriptIon},
};

}  // namespace

int RunExportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  // The format is named, so that another one can come beside it.
  if (!arguments->Has(kDescriptIon)) return RefuseArguments("export writes --descript-ion files only", kUsage, err);
  // A file in every area, unasked, would be a surprise: the areas are named.
  if (arguments->names.empty()) return RefuseArguments("export needs the areas to write for", kUsage, err);
  HeadlessConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, arguments->names, false, err);
  if (!areas) return kCommandUsage;

  // A failure is remembered and the loop goes on: with three areas of which the second fails, the
  // first and third are still exported and the run returns kCommandFailed.
  int code = 0;
  for (const std::string& dir : *areas) {
    const std::string area = OutsideText(dir);
    const AreaExport result = ExportDescriptionFile(program, dir);
    if (!result.ok) {
      std::fprintf(err, "quaylot: %s: %s: %s\n", area.c_str(), std::string(kDescriptionFileName).c_str(),
                   OutsideText(result.error).c_str());
      code = kCommandFailed;
      continue;
    }
    // Having nothing to write is no failure, so the exit code stays as it was. The test comes
    // after the one for ok, as an area that failed must be told as an error.
    if (!result.written) {
      std::fprintf(out, "%s: %s: nothing to write, no entry has a description\n", area.c_str(),
                   std::string(kDescriptionFileName).c_str());
      continue;
    }
    std::fprintf(out, "%s: wrote %s: %zu %s from the list, %zu kept of files the list does not describe\n",
                 area.c_str(), std::string(kDescriptionFileName).c_str(), result.from_list,
                 result.from_list == 1 ? "description" : "descriptions", result.kept);
  }
  // Checked last, when all lines have been printed; a report that could not be written fails the
  // run even if the exports succeeded.
  if (!OutputWritten(out, err)) return kCommandFailed;
  return code;
}

}  // namespace quaylot
