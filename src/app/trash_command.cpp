// SPDX-License-Identifier: MIT
// quaylot trash: what Erase and Clean put into the trash from the board's areas, and
// emptying it.
#include <charconv>

#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "console/headless_console.h"
#include "platform/trash_can.h"

namespace quaylot {
namespace {

// Reports or empties the board's trash from the command line. Arguments are checked first, then
// the areas are chosen from the configuration, and a single BoardTrash call does the work, its
// last argument saying whether to empty. The TrashUse it returns is printed in one of two
// wordings.
constexpr std::string_view kUsage = "quaylot trash [--empty] [--older-than DAYS]";
constexpr std::int64_t kMaxDays = 1'000'000;
constexpr std::int64_t kDayNs = 86'400LL * 1'000'000'000;

enum { kEmpty, kOlderThan };
constexpr KnownOption kOptions[] = {
    {"empty", '\0', "", kEmpty},
    {"older-than", '\0', "a number of days", kOlderThan},
};

}  // namespace

// The singular is used for exactly one file, so an empty trash reads "trash: 0 files, 0 bytes from
// the board's areas".
std::string TrashSizeLine(const TrashUse& use) {
  return "trash: " + std::to_string(use.files) + (use.files == 1 ? " file, " : " files, ") + std::to_string(use.bytes) +
         " bytes from the board's areas";
}

int RunTrashCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  if (!arguments->names.empty()) return RefuseArguments("the trash takes no AREA: it is the whole board's", kUsage, err);
  // -1 marks that --older-than was not given; 0 cannot serve for that, because it is a value the
  // user may type.
  std::int64_t older_than = -1;
  if (const auto days = arguments->Value(kOlderThan)) {
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(days->data(), days->data() + days->size(), n);
    // from_chars stops at the first character that is no digit, so the test on `end` refuses "7d";
    // an empty value fails through `error`, and "-3" parses but fails the range.
    if (error != std::errc() || end != days->data() + days->size() || n < 0 || n > kMaxDays) {
      return RefuseArguments("option '--older-than' needs a number of days from 0 to 1000000, not '" + *days + "'",
                             kUsage, err);
    }
    older_than = n;
  }
  HeadlessConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, {}, false, err);
  if (!areas) return kCommandUsage;
  const std::int64_t before = older_than < 0 ? -1 : program.files.Now() - older_than * kDayNs;
  const bool empty = arguments->Has(kEmpty);
  const TrashUse use = BoardTrash(program.files, *areas, before, empty);
  if (empty) {
    std::fprintf(out, "trash: %zu %s removed, %lld bytes\n", use.files, use.files == 1 ? "file" : "files",
                 static_cast<long long>(use.bytes));
  } else {
    std::fprintf(out, "%s\n", TrashSizeLine(use).c_str());
  }
  // With --empty the removal has been carried out by now, so kCommandFailed here tells of lost
  // output, not of an untouched trash.
  return OutputWritten(out, err) ? 0 : kCommandFailed;
}

}  // namespace quaylot
