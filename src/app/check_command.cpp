// SPDX-License-Identifier: MIT
// quaylot check: one report over the board.
#include <algorithm>
#include <charconv>

#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/board_check.h"
#include "board/report_text.h"
#include "platform/clock.h"
#include "console/headless_console.h"
#include "platform/process.h"

namespace quaylot {
namespace {

constexpr std::int64_t kProgressAfterMs = 1000;
constexpr std::int64_t kProgressEveryMs = 100;
// About 2,700 years: more is a slip of the keyboard, not an age.
constexpr std::int64_t kMaxDays = 1'000'000;

constexpr std::string_view kUsage = "quaylot check [--json] [--older-than DAYS] [AREA...]";

enum { kJson, kOlderThan };
constexpr KnownOption kOptions[] = {
    {"json", '\0', "", kJson},
    {"older-than", '\0', "a number of days", kOlderThan},
};

// "areas done of areas" on standard error, once the check has run a second, and only
// on a terminal; the line is wiped at the end.
class Progress {
 public:
  explicit Progress(std::FILE* err) : err_(err), shown_(StandardErrorIsTerminal()), start_(MonotonicMs()) {}
  ~Progress() {
    if (written_) std::fprintf(err_, "\r%*s\r", static_cast<int>(width_), "");
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Tell(std::size_t areas_done, std::size_t areas, std::size_t files_done, std::size_t files) {
    if (!shown_) return;
    const std::int64_t now = MonotonicMs();
    // The last of the areas is always shown; the files, where there are many, at a pace.
    if (now - start_ < kProgressAfterMs || (files_done < files && now - last_ < kProgressEveryMs)) return;
    last_ = now;
    int n = std::fprintf(err_, "\rchecking: %zu of %zu areas", areas_done, areas);
    if (files > 0 && n > 0) {
      const int more = std::fprintf(err_, ", comparing contents: %zu of %zu files", files_done, files);
      n = more > 0 ? n + more : more;
    }
    if (n > 0) width_ = std::max(width_, static_cast<std::size_t>(n));
    std::fflush(err_);
    written_ = true;
  }

 private:
  std::FILE* err_;
  bool shown_;
  std::int64_t start_;
  std::int64_t last_ = 0;
  bool written_ = false;
  std::size_t width_ = 0;
};

std::optional<std::int64_t> Days(const std::string& text) {
  std::int64_t days = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
  if (error != std::errc() || end != text.data() + text.size() || days < 0 || days > kMaxDays) return std::nullopt;
  return days;
}

}  // namespace

int RunCheckCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  const bool json = arguments->Has(kJson);
  CheckOptions options;
  if (const auto days = arguments->Value(kOlderThan)) {
    options.older_than_days = Days(*days);
    if (!options.older_than_days) {
      return RefuseArguments("option '--older-than' needs a number of days from 0 to 1000000, not '" + *days + "'",
                             kUsage, err);
    }
  }
  HeadlessConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, arguments->names, false, err);
  if (!areas) return kCommandUsage;

  std::vector<Finding> findings;
  {
    Progress progress(err);
    findings = CheckBoard(
        program, *areas,
        [&](std::size_t areas_done, std::size_t areas_total, std::size_t files_done, std::size_t files) {
          progress.Tell(areas_done, areas_total, files_done, files);
        },
        options);
  }
  // Looked at before anything is printed: a failed write's cause is read after the end.
  const TrashUse trash = BoardTrash(program.files, *areas, -1, false);
  for (const Finding& finding : findings) {
    const std::string line = json ? JsonFindingLine(finding) : PlainFindingLine(finding);
    std::fprintf(out, "%s\n", line.c_str());
  }
  if (!json) {
    std::fprintf(out, "%s\n", FindingSummary(findings, areas->size()).c_str());
    if (trash.files > 0 || program.Settings.TrashDays > 0) std::fprintf(out, "%s\n", TrashSizeLine(trash).c_str());
  }
  // A report that is lost is no report: 2, as a cron job's "check || mail" must not
  // take it for findings.
  if (!OutputWritten(out, err)) return kCommandUsage;
  return findings.empty() ? 0 : kCommandFailed;
}

}  // namespace quaylot
