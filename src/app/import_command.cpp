// SPDX-License-Identifier: MIT
// quaylot import: the unlisted files of the areas added to their lists.
#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/area_import.h"
#include "board/descript_ion.h"
#include "board/report_text.h"
#include "list/list_result.h"
#include "platform/clock.h"
#include "platform/log_file.h"
#include "console/headless_console.h"

namespace quaylot {
namespace {

// Adds unlisted files to the lists of the chosen areas and reports the outcome twice, as printed
// text and as log lines. RunImportCommand settles options, areas and log before the first import,
// then runs ImportArea per area and passes the result to Report. The UploadOptions and the
// AreaListings they point to are shared by all areas of a run, while the report and the
// description file are made anew for each. An area that fails sets the exit code and does not stop
// the others.
constexpr std::string_view kUsage =
    "quaylot import [--dry-run] [--names-only] [--from-descript-ion] [--date] [--quiet] [--log FILE] [AREA...]";

enum { kDryRun, kNamesOnly, kFromDescriptIon, kDate, kQuiet, kLog };
constexpr KnownOption kOptions[] = {
    {"dry-run", '\0', "", kDryRun},
    {"names-only", '\0', "", kNamesOnly},
    {"from-descript-ion", '\0', "", kFromDescriptIon},
    {"date", '\0', "", kDate},
    {"quiet", '\0', "", kQuiet},
    {"log", '\0', "a file name", kLog},
};

// What an area's import printed and what goes to the log: the same events, the log's
// under a time stamp.
struct AreaReport {
  std::string printed;
  std::string logged;
  // Fills the log text alone; the callers build the printed text themselves, since its wording
  // differs ("would add", "left out") and it has no stamp. An upload gives a line such as "STAMP
  // AREA: added: FOO.ZIP: 2 lines from ...".
  void Add(const std::string& area, std::string_view event, const std::string& rest, const std::string& stamp) {
    logged += stamp + " " + area + ": " + std::string(event) + ": " + rest + "\n";
  }
};

// The archive's problem is told only when no description was found; with one, the text gives the
// line count and the source, as in "1 line from ..." or "3 lines from ...". The note on a
// duplicate can follow either form.
std::string WhatWasAdded(const NewUpload& upload) {
  std::string what = upload.source == DescriptionSource::kNone
                         ? std::string("name alone, no description")
                         : std::to_string(upload.lines) + (upload.lines == 1 ? " line" : " lines") + " from " +
                               std::string(DescriptionSourceName(upload.source));
  if (upload.source == DescriptionSource::kNone && !upload.problem.empty()) what += " (archive " + upload.problem + ")";
  if (!upload.duplicate_of.empty()) what += "; same content as " + OutsideText(upload.duplicate_of);
  return what;
}

AreaReport Report(const std::string& area, const AreaImport& result, bool dry_run, const std::string& stamp) {
  AreaReport report;
  const char* verb = dry_run ? "would add" : "added";
  // Runs on across the uploads, because new_lines is one flat list for the area in the order of
  // report.added. If the first upload has 2 lines and the second 3, they take indexes 0 to 1 and 2
  // to 4. Resetting it per upload would print the wrong lines under a name. The size test in the
  // inner loop stops a count that is larger than the list.
  std::size_t line = 0;
  for (const NewUpload& upload : result.report.added) {
    const std::string what = OutsideText(upload.name) + ": " + WhatWasAdded(upload);
    report.printed += area + ": " + verb + ": " + what + "\n";
    report.Add(area, "added", what, stamp);
    for (std::size_t i = 0; i < upload.lines && line < result.new_lines.size(); ++i, ++line) {
      report.printed += "    " + OutsideText(result.new_lines[line]) + "\n";
    }
  }
  for (const std::string& name : result.report.left_out) {
    const std::string what = OutsideText(name) + ": the list would pass 512 lines";
    report.printed += area + ": left out: " + what + "\n";
    report.Add(area, "skipped", what, stamp);
  }
  for (const std::string& name : result.report.listed_meanwhile) {
    const std::string what = OutsideText(name) + ": listed meanwhile by another program";
    report.printed += area + ": skipped: " + what + "\n";
    report.Add(area, "skipped", what, stamp);
  }
  for (const std::string& name : result.report.need_reader) {
    const std::string what = OutsideText(name) + ": an archive, whose description needs " + kArchivePackage;
    report.printed += area + ": not added: " + what + "\n";
    report.Add(area, "skipped", what, stamp);
  }
  for (const std::string& name : result.report.not_listable) {
    const std::string what = OutsideText(name) + ": no list line can hold this name";
    report.printed += area + ": not added: " + what + "\n";
    report.Add(area, "refused", what, stamp);
  }
  const UploadReport& counts = result.report;
  // This summary is printed even when nothing was added ("0 files added"), and it does not go to
  // the log.
  report.printed += area + ": " + std::to_string(counts.added.size()) + (counts.added.size() == 1 ? " file " : " files ") +
                    (dry_run ? "to add" : "added") + ", " + std::to_string(counts.Described()) +
                    " with a description, " + std::to_string(counts.Duplicates()) +
                    " with the content of a file in another area" + (dry_run ? " (dry run: nothing written)" : "") + "\n";
  return report;
}

std::string Now() { return Iso8601(LocalTimeAt(WallClockNs())); }

}  // namespace

int RunImportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err, const ArchiveLibrary& archives) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  const bool dry_run = arguments->Has(kDryRun);
  const bool quiet = arguments->Has(kQuiet);
  UploadOptions options;
  options.descriptions = arguments->Has(kNamesOnly) ? Descriptions::kNamesOnly : Descriptions::kFromArchives;
  options.date = arguments->Has(kDate);
  // Declared outside the area loop because options keeps a pointer to it; it must outlive every
  // ImportArea call.
  AreaListings listings;
  options.listings = &listings;
  HeadlessConsole console;
  Program program(console);
  // With no area named, the ACTIVE areas: what waits in SALE has been sold, not uploaded.
  const auto areas = ChooseAreas(program, config_file, arguments->names, true, err);
  if (!areas) return kCommandUsage;

  // A dry run writes no log either; a log that cannot be opened stops the run before
  // anything is added that it would not tell of.
  LogFile log;
  const std::optional<std::string> log_name = dry_run ? std::nullopt : arguments->Value(kLog);
  if (log_name) {
    if (const std::int16_t status = log.Open(*log_name); status != dos::kOk) {
      std::fprintf(err, "quaylot: cannot open the log %s: %s\n", OutsideText(*log_name).c_str(),
                   DosReasonText(status).c_str());
      return kCommandFailed;
    }
  }

  int code = 0;
  // Two flags, because the area that first lacks the reader may print nothing: it may have failed,
  // or have added nothing under --quiet. The warning then waits for the next area that does print,
  // and comes out at most once.
  bool reader_warning_due = false, reader_warning_told = false;
  std::string reader_problem;
  std::int16_t log_status = dos::kOk;
  for (const std::string& dir : *areas) {
    const std::string area = OutsideText(dir);
    // Taken once per area, so all log lines of an area carry the same time. Without a log it stays
    // empty, and the logged text is built but never written.
    const std::string stamp = log_name ? Now() : std::string();
    AreaReport report;
    DescriptionFile description_file;
    AreaImport result;
    if (arguments->Has(kFromDescriptIon)) {
      description_file = ReadDescriptionFile(program.files, dir);
      // The pointer refers to a variable of this pass of the loop, so it has to be set again for
      // each area before ImportArea reads it.
      options.description_file = &description_file;
      // None there is no fault; a missing directory is told by the import itself.
      const bool none = description_file.status == dos::kFileNotFound || description_file.status == dos::kPathNotFound;
      if (description_file.too_big || (description_file.status != dos::kOk && !none)) {
        // Taken without it, the files would get other descriptions than those asked for.
        result.error = std::string(kDescriptionFileName) + " cannot be read (" +
                       (description_file.too_big ? std::string("larger than 8 MiB") : DosReasonText(description_file.status)) +
                       "); nothing added";
      }
    }
    // An error set above skips the import. The result then holds nothing but that error and must
    // count as not ok below, where it is printed and logged like a failed import.
    if (result.error.empty()) result = ImportArea(program, dir, dry_run, archives, options);
    // Looked at before the test for ok, so an area that failed can still make the warning due. The
    // first problem text is kept for the message.
    if (!result.report.reader_missing.empty() && reader_problem.empty()) {
      reader_problem = result.report.reader_problem;
      reader_warning_due = true;
    }
    // A list that could not be added to holds none of the new lines: only the error is told.
    if (!result.ok) {
      std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), result.error.c_str());
      report.Add(area, "failed", result.error, stamp);
      code = kCommandFailed;
    } else {
      report = Report(area, result, dry_run, stamp);
      // Quiet: an area that added nothing says nothing (what it skipped goes to the log).
      if (!quiet || !result.report.added.empty()) {
        if (reader_warning_due && !reader_warning_told) {
          std::fprintf(err,
                       "quaylot: warning: the archive reader is missing (%s); archives are not added, as their "
                       "descriptions need %s (--names-only adds them under their names alone)\n",
                       OutsideText(reader_problem).c_str(), kArchivePackage);
          reader_warning_told = true;
        }
        std::fputs(report.printed.c_str(), out);
      }
    }
    // After one failed append nothing more is logged, but the remaining areas are still imported.
    // The failure is told once, after the loop, and makes the run return kCommandFailed.
    if (log_name && !report.logged.empty() && log_status == dos::kOk) log_status = log.Append(report.logged);
  }
  // log_status can differ from kOk only when a log was named, so log_name holds a value here.
  if (log_status != dos::kOk) {
    std::fprintf(err, "quaylot: cannot write the log %s: %s\n", OutsideText(*log_name).c_str(),
                 DosReasonText(log_status).c_str());
    code = kCommandFailed;
  }
  if (!OutputWritten(out, err)) return kCommandFailed;
  return code;
}

}  // namespace quaylot
