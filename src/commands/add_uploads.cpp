// SPDX-License-Identifier: MIT
#include "commands/add_uploads.h"

#include "board/act_journal.h"

#include <string_view>

#include "screen/list_window.h"
#include "screen/prompt_rows.h"
#include "screen/screens.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr std::size_t kRowRoom = 77;  // the 78th column is the prompt window's edge

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A message in the prompt colour on the prompt rows, held until the next key.
void HoldOnPromptRows(Program& program, const std::string& first, const std::string& second) {
  Screen& screen = program.screen();
  ClearPromptRows(program);
  SetColour(screen, Colour::kLabel);
  // With no first text the upper row stays cleared, and a message of one row stands on the lower
  // one.
  if (!first.empty()) {
    screen.GotoXY(1, 1);
    screen.Write(std::string_view(first).substr(0, kRowRoom));
  }
  screen.GotoXY(1, 2);
  screen.Write(std::string_view(second).substr(0, kRowRoom));
  SetColour(screen, Colour::kText);
  program.PromptRowsHeld = true;
  ReturnToListWindow(program);
}

}  // namespace

// The cases run from the most pressing down. Waiting archives are told even when other files were
// added: three added and two waiting give "Added 3 files at the end of the list; 2 archives not
// added."
std::string UploadSummary(const UploadReport& report) {
  // Without the archive reader no file has a description: the archives left out are
  // what to tell, and why on the next row.
  if (const std::size_t waiting = report.need_reader.size()) {
    const std::string archives = Count(waiting, "archive", "archives") + " not added.";
    if (report.added.empty()) return archives;
    return "Added " + Count(report.added.size(), "file", "files") + " at the end of the list; " + archives;
  }
  if (report.added.empty()) {
    // The list is called complete only when nothing was turned away; files without room or with
    // names that do not fit give "No file added." and the next row tells why.
    return report.left_out.empty() && report.not_listable.empty() ? "Every file here is in the list."
                                                                  : "No file added.";
  }
  return "Added " + Count(report.added.size(), "file", "files") + " at the end of the list, " +
         std::to_string(report.Described()) + " with a description.";
}

// The parts that apply, joined by semicolons. Empty when there is nothing to add, which AddUploads
// uses to choose between one row and two.
std::string UploadSummaryDetails(const UploadReport& report) {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  // This part must stay first: "their" refers to the archives that end the row above.
  if (!report.need_reader.empty()) add(std::string("their descriptions need ") + kArchivePackage);
  if (const std::size_t n = report.Duplicates()) {
    // The verb changes with the count: "1 duplicates a file in another area", but "2 duplicate
    // files in another area".
    add(Count(n, "duplicates a file", "duplicate files") + " in another area");
  }
  if (!report.left_out.empty()) add(Count(report.left_out.size(), "file", "files") + " left out: a list holds 512 lines");
  if (!report.not_listable.empty()) {
    add(Count(report.not_listable.size(), "name", "names") + " no list line can hold");
  }
  return text;
}

void AddUploads(Program& program, const ArchiveLibrary& archives) {
  // Taken before AddUnlistedFiles changes the list, since the journal needs the earlier texts to
  // tell what is new.
  const std::vector<std::string> before = ListTexts(program);
  const UploadReport report = AddUnlistedFiles(program, archives);
  JournalListChange(program, "new", before);
  // The redraw comes before the message, so that the message is the last thing written. With
  // nothing added the screen still matches the list and is left alone.
  if (!report.added.empty()) {
    FitViewToList(program);  // a list shorter than the window may now fill it
    DrawFileScreen(program);
  }
  const std::string details = UploadSummaryDetails(report);
  if (details.empty()) {
    HoldOnPromptRows(program, "", UploadSummary(report));
  } else {
    HoldOnPromptRows(program, UploadSummary(report), details);
  }
}

void ShowUnlistedHint(Program& program) {
  const std::size_t count = CountAddableFiles(program);
  // With nothing to add, the prompt rows are neither cleared nor held.
  if (count == 0) return;
  HoldOnPromptRows(program, "",
                   count == 1 ? "1 file here is not in the list: N adds it"
                              : std::to_string(count) + " files here are not in the list: N adds them");
}

}  // namespace quaylot
