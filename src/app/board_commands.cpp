// SPDX-License-Identifier: MIT
#include "app/board_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "app/settings.h"
#include "board/area_import.h"
#include "board/board_check.h"
#include "board/report_text.h"
#include "platform/clock.h"
#include "platform/memory_console.h"
#include "platform/process.h"
#include "state/program.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Runs the check and import subcommands from their arguments to their exit codes, without a
// screen. Both parse the arguments first, answer a request for help, and only then build a Program
// on a MemoryConsole, read the configuration into it and turn the given names into area
// directories. No area is worked on until every name has been matched. Reports go to `out`, while
// refusals, warnings and progress go to `err`. Each run ends by flushing `out` through
// OutputWritten, so that a report that did not get through changes the exit code.
constexpr int kFound = 1;
constexpr int kUsage = 2;
// The same number as kUsage and not kFound, so that a caller of check can tell a lost report from
// a report with findings.
constexpr int kNotWritten = 2;
constexpr std::int64_t kProgressAfterMs = 1000;
// At least this long between two updates while files are being compared, which is at most ten a
// second.
constexpr std::int64_t kProgressEveryMs = 100;

// A directory text as QLT.DAT gives it, compared without letter case, with either
// separator and without a trailing one.
std::string Comparable(std::string_view dir) {
  // Names and areas must both pass through here before they are compared: "c:/files/util" and
  // "C:\FILES\UTIL" then give the same text.
  std::string text = UpperCase(StripTrailingBackslash(dir));
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Expects text that Comparable has made, as only a backslash counts as a separator here:
// "C:\FILES\UTIL" gives "UTIL", and a text without a separator is its own last part.
std::string LastPart(const std::string& comparable) {
  const std::size_t at = comparable.find_last_of('\\');
  return at == std::string::npos ? comparable : comparable.substr(at + 1);
}

// The areas named on the command line: a whole directory text, or the last part of
// one when no other area ends the same way. Empty `names`: every area.
std::optional<std::vector<std::string>> SelectAreas(const std::vector<std::string>& areas,
                                                    const std::vector<std::string>& names, std::FILE* err) {
  // No names is a valid choice and means every area; a command that must not run over the whole
  // board has to refuse an empty list before it gets here.
  if (names.empty()) return areas;
  std::vector<std::string> chosen;
  for (const std::string& name : names) {
    const std::string wanted = Comparable(name);
    std::vector<std::string> matches;
    for (const std::string& area : areas) {
      // Assigned, not appended: a directory that the configuration lists twice still counts as one
      // match, and the later text is the one kept.
      if (Comparable(area) == wanted) matches = {area};
    }
    if (matches.empty()) {
      for (const std::string& area : areas) {
        if (LastPart(Comparable(area)) == wanted) matches.push_back(area);
      }
    }
    // One bad name refuses the whole command, even if the names before it were found.
    if (matches.size() != 1) {
      std::fprintf(err, "quaylot: %s %s\n", OutsideText(name).c_str(),
                   matches.empty() ? "is no area of QLT.DAT" : "names more than one area; give the whole directory");
      return std::nullopt;
    }
    // The order of the command line is kept and an area is taken once, even if it is named both by
    // its last part and in full; otherwise it would be worked on and reported twice.
    if (std::find(chosen.begin(), chosen.end(), matches.front()) == chosen.end()) chosen.push_back(matches.front());
  }
  return chosen;
}

// QLT.DAT read as the program reads it; false (with the message) on a configuration error.
bool ReadBoardSettings(Program& program, const std::string& config_file, std::FILE* err) {
  program.read_settings = &ReadSettings;
  // Has to be set before ReadSettings runs, as this is how the -c file reaches it; empty leaves
  // the usual search.
  program.ConfigFile = config_file;
  ReadSettings(program);
  if (!program.Fatal) return true;
  // Shown as quaylot itself shows configuration messages, bytes that are controls to
  // an 8-bit terminal (0x80 to 0x9F) escaped too.
  std::fprintf(err, "quaylot: %s\n", PrintableText(program.FatalMessage).c_str());
  // The detail may run over several lines (the places searched for QLT.DAT).
  std::string_view detail = program.FatalDetail;
  while (!detail.empty()) {
    // Without a further newline find gives npos, which min turns into the length of the rest. For
    // "a\nbc" the first round prints "a" and drops two characters, the second prints "bc" and
    // drops both, which ends the loop. A newline at the very end adds no blank line.
    const std::size_t end = std::min(detail.find('\n'), detail.size());
    std::fprintf(err, "%s\n", PrintableText(detail.substr(0, end)).c_str());
    detail.remove_prefix(std::min(end + 1, detail.size()));
  }
  return false;
}

// The configuration read and the areas named on the command line found in it.
std::optional<std::vector<std::string>> ChooseAreas(Program& program, const std::string& config_file,
                                                    const std::vector<std::string>& names, std::FILE* err) {
  // The areas are known only once the configuration has been read, so SelectAreas must come
  // second. Either step has already printed its message when nullopt comes back.
  if (!ReadBoardSettings(program, config_file, err)) return std::nullopt;
  return SelectAreas(program.AreaDirs, names, err);
}

// "areas done of areas" on standard error, once the check has run a second, and only
// on a terminal; the line is wiped at the end.
class Progress {
 public:
  explicit Progress(std::FILE* err) : err_(err), shown_(StandardErrorIsTerminal()), start_(MonotonicMs()) {}
  // Overwrites the line with as many blanks as the widest text written and returns the cursor to
  // the start. Nothing is printed if Tell never wrote.
  ~Progress() {
    if (written_) std::fprintf(err_, "\r%*s\r", static_cast<int>(width_), "");
  }
  // A copy would wipe the line a second time when it is destroyed.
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
      // fprintf gives a negative number on failure; that is passed on so that the width below is
      // left as it was.
      n = more > 0 ? n + more : more;
    }
    // Only ever grows, as an earlier text may have been longer than the last one. The count
    // includes the carriage return: "checking: 3 of 12 areas" has 23 characters and gives 24.
    if (n > 0) width_ = std::max(width_, static_cast<std::size_t>(n));
    // The text has no newline, so a line-buffered stream would hold it back without this.
    std::fflush(err_);
    written_ = true;
  }

 private:
  // Borrowed from the caller, not closed here; it must outlive this object, whose destructor still
  // writes to it.
  std::FILE* err_;
  bool shown_;
  std::int64_t start_;
  std::int64_t last_ = 0;
  bool written_ = false;
  std::size_t width_ = 0;
};

// A command's flags and its area names; nullopt, with the usage, for anything else.
// -h or --help asks for the usage alone.
struct BoardArguments {
  std::vector<std::string> flags;  // those given
  bool help = false;
  std::vector<std::string> names;
  bool Has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
};

// Goes through all arguments even after -h, so "-h --bad" is refused and not answered with help.
// Options and names may come in any order, and an option given twice does no harm, as Has only
// asks whether it is there.
std::optional<BoardArguments> ParseArguments(const std::vector<std::string>& args,
                                             std::initializer_list<std::string_view> flags, std::string_view usage,
                                             std::FILE* err) {
  BoardArguments parsed;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      parsed.flags.push_back(arg);
    } else if (!arg.empty() && arg.front() == '-') {
      // The view is copied into a string because %s needs a terminating zero, which a string_view
      // does not promise.
      std::fprintf(err, "quaylot: unknown option '%s'\nusage: %s\n", OutsideText(arg).c_str(), std::string(usage).c_str());
      return std::nullopt;
    } else {
      parsed.names.push_back(arg);
    }
  }
  return parsed;
}

int ShowCommandUsage(std::string_view usage, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "usage: %s\nSee 'quaylot --help' and quaylot(1) for more.\n", std::string(usage).c_str());
  return OutputWritten(out, err) ? 0 : kFound;
}

}  // namespace

// Exit codes: 0 for no findings, 1 for at least one, 2 for bad arguments, a configuration error or
// a report that was not written.
int RunCheckCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err) {
  constexpr std::string_view kCheckUsage = "quaylot check [--json] [AREA...]";
  const auto arguments = ParseArguments(args, {"--json"}, kCheckUsage, err);
  if (!arguments) return kUsage;
  if (arguments->help) return ShowCommandUsage(kCheckUsage, out, err);
  const bool json = arguments->Has("--json");
  MemoryConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, arguments->names, err);
  if (!areas) return kUsage;

  std::vector<Finding> findings;
  {
    // Lives in a block of its own so that its destructor wipes the progress line before the first
    // finding is printed; on a shared terminal the two would otherwise run into each other.
    Progress progress(err);
    findings = CheckBoard(program, *areas, [&](std::size_t areas_done, std::size_t areas_total, std::size_t files_done,
                                               std::size_t files) {
      progress.Tell(areas_done, areas_total, files_done, files);
    });
  }
  for (const Finding& finding : findings) {
    const std::string line = json ? JsonFindingLine(finding) : PlainFindingLine(finding);
    std::fprintf(out, "%s\n", line.c_str());
  }
  // Left out with --json, so that the output holds nothing but the lines of the findings.
  if (!json) std::fprintf(out, "%s\n", FindingSummary(findings, areas->size()).c_str());
  if (!OutputWritten(out, err)) return kNotWritten;
  return findings.empty() ? 0 : kFound;
}

// Works through the areas one by one; a failed area is told on `err` and the rest still run. Only
// such a failure or lost output gives 1: files that were left out or not added are reported but
// leave the code at 0.
int RunImportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err, const ArchiveLibrary& archives) {
  constexpr std::string_view kImportUsage = "quaylot import [--dry-run] [--names-only] AREA...";
  const auto arguments = ParseArguments(args, {"--dry-run", "--names-only"}, kImportUsage, err);
  if (!arguments) return kUsage;
  if (arguments->help) return ShowCommandUsage(kImportUsage, out, err);
  // Must stay ahead of ChooseAreas, which takes an empty list as every area: a bare "import" would
  // then add lines all over the board. It comes after the help test, so that "import -h" needs no
  // area.
  if (arguments->names.empty()) {
    std::fprintf(err, "usage: %s\n", std::string(kImportUsage).c_str());
    return kUsage;
  }
  const bool dry_run = arguments->Has("--dry-run");
  const Descriptions descriptions =
      arguments->Has("--names-only") ? Descriptions::kNamesOnly : Descriptions::kFromArchives;
  MemoryConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, arguments->names, err);
  if (!areas) return kUsage;

  int code = 0;
  const char* verb = dry_run ? "would add" : "added";
  // Kept across the areas, so that the warning appears once for the run and not once for each
  // area.
  bool reader_missing_told = false;
  for (const std::string& dir : *areas) {
    const AreaImport result = ImportArea(program, dir, dry_run, archives, descriptions);
    const std::string area = OutsideText(dir);
    if (!result.report.reader_missing.empty() && !reader_missing_told) {
      std::fprintf(err,
                   "quaylot: warning: the archive reader is missing (%s); archives are not added, as their "
                   "descriptions need %s (--names-only adds them under their names alone)\n",
                   OutsideText(result.report.reader_problem).c_str(), kArchivePackage);
      reader_missing_told = true;
    }
    // A list that could not be saved holds none of the new lines: only the error is told.
    if (!result.ok) {
      std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), result.error.c_str());
      code = kFound;
      continue;
    }
    std::size_t line = 0;
    for (const NewUpload& upload : result.report.added) {
      std::string what = upload.source == DescriptionSource::kNone
                             ? std::string("name alone, no description")
                             : std::to_string(upload.lines) + (upload.lines == 1 ? " line" : " lines") + " from " +
                                   std::string(DescriptionSourceName(upload.source));
      if (upload.source == DescriptionSource::kNone && !upload.problem.empty()) what += " (archive " + upload.problem + ")";
      if (!upload.duplicate_of.empty()) what += "; same content as " + OutsideText(upload.duplicate_of);
      std::fprintf(out, "%s: %s: %s: %s\n", area.c_str(), verb, OutsideText(upload.name).c_str(), what.c_str());
      // The second test keeps the index inside new_lines if the uploads count more lines than it
      // holds.
      for (std::size_t i = 0; i < upload.lines && line < result.new_lines.size(); ++i, ++line) {
        std::fprintf(out, "    %s\n", OutsideText(result.new_lines[line]).c_str());
      }
    }
    for (const std::string& name : result.report.left_out) {
      std::fprintf(out, "%s: left out: %s: the list would pass 512 lines\n", area.c_str(), OutsideText(name).c_str());
    }
    for (const std::string& name : result.report.need_reader) {
      std::fprintf(out, "%s: not added: %s: an archive, whose description needs %s\n", area.c_str(),
                   OutsideText(name).c_str(), kArchivePackage);
    }
    for (const std::string& name : result.report.not_listable) {
      std::fprintf(out, "%s: not added: %s: no list line can hold this name\n", area.c_str(), OutsideText(name).c_str());
    }
    const UploadReport& report = result.report;
    std::fprintf(out, "%s: %zu %s %s, %zu with a description, %zu with the content of a file in another area%s\n",
                 area.c_str(), report.added.size(), report.added.size() == 1 ? "file" : "files",
                 dry_run ? "to add" : "added", report.Described(), report.Duplicates(),
                 dry_run ? " (dry run: nothing written)" : "");
  }
  if (!OutputWritten(out, err)) return kFound;
  return code;
}

// The flush is what brings out a full disk, as fprintf may only have filled the buffer. ferror
// also catches a write that failed earlier, even if this flush succeeds.
bool OutputWritten(std::FILE* out, std::FILE* err) {
  // Cleared so that a stale value is not reported as the cause. If only an earlier write failed,
  // it stays 0 and the message is printed without a reason.
  errno = 0;
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  // Copied at once, because the fprintf below may change errno.
  const int error = errno;
  std::fprintf(err, "quaylot: cannot write the output%s%s\n", error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return false;
}

}  // namespace quaylot
