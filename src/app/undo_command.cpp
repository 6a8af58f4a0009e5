// SPDX-License-Identifier: MIT
// quaylot undo: the journal listed, newest first, and an act of it undone.
#include <charconv>

#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/report_text.h"
#include "commands/undo_act.h"
#include "console/headless_console.h"
#include "list/list_result.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Lists the journal or undoes one act from it. The arguments give an optional area and an optional
// number; the journal is then loaded, filtered to that area and numbered from the newest. With
// --list the numbered acts are printed and nothing is undone; otherwise the act with the given
// number, or the first that UndoableActs offers, goes to UndoAct. Results go to `out`, and reasons
// for failure to `err` with a non-success return value.
constexpr std::string_view kUsage = "quaylot undo [--list] [--dry-run] [AREA] [N]";

enum { kList, kDryRun };
constexpr KnownOption kOptions[] = {
    {"list", '\0', "", kList},
    {"dry-run", '\0', "", kDryRun},
};

// The whole text must be a decimal number: "12" gives 12, while "12a", "-1", an empty text and a
// number too large for size_t give nullopt, and the caller then takes the text for an area name.
std::optional<std::size_t> Number(const std::string& text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The order of the tests decides which mark wins: an act that was not finished reads "cut short"
// whatever its other flags say, and an undo never reads "undone".
std::string State(const JournalEntry& entry) {
  if (!entry.done) return "cut short";
  if (entry.failed) return "not made";
  if (entry.act.act == "undo") return "";
  if (entry.undone) return "undone";
  return "";
}

// Why an act cannot be undone at all, whatever the disk holds; empty when it can be tried.
std::string NotUndoable(const JournalEntry& entry) {
  // `done` is not looked at: an act that was cut short passes, and UndoAct decides whether it can
  // be undone.
  if (entry.failed) return "it changed nothing";
  if (entry.act.act == "undo") return "it is an undo (undo the act again instead: it is undone already)";
  if (entry.undone) return "it is undone already";
  return {};
}

}  // namespace

int RunUndoCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                   std::FILE* err) {
  const auto arguments = ParseBoardArguments(args, kOptions, kUsage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(kUsage, out, err);
  std::vector<std::string> names = arguments->names;
  std::optional<std::size_t> wanted;
  if (!names.empty()) {
    // Only the last name can be the number: "undo GAMES 3" means act 3 of GAMES, and "undo 3" act
    // 3 of the whole board. An area named "3" has to be followed by a number, as in "undo 3 1".
    if (const auto n = Number(names.back())) {
      if (*n == 0) return RefuseArguments("the acts are numbered from 1, the newest", kUsage, err);
      wanted = n;
      names.pop_back();
    }
  }
  if (names.size() > 1) return RefuseArguments("one AREA at most", kUsage, err);
  HeadlessConsole console;
  Program program(console);
  const auto areas = ChooseAreas(program, config_file, names, false, err);
  if (!areas) return kCommandUsage;
  // An empty `area` means the whole board in the filter below. When a name was given, this relies
  // on ChooseAreas returning at least one area.
  const std::string area = names.empty() ? std::string() : areas->front();

  std::int16_t status = dos::kOk;
  const std::vector<JournalEntry> entries = LoadJournal(status);
  // Checked before the entries are used, so that an unreadable journal is not reported as one with
  // nothing to undo.
  if (status != dos::kOk) {
    std::fprintf(err, "quaylot: the journal cannot be read: %s\n", DosReasonText(status).c_str());
    return kCommandFailed;
  }
  // Newest first, numbered from 1: the numbers --list shows are the numbers undo takes.
  std::vector<const JournalEntry*> shown;
  // Numbers count within the chosen area: for acts in A, B, A from oldest to newest, act 2 of A is
  // the oldest entry, which is act 3 of the whole board. `shown` points into `entries`, which must
  // therefore stay unchanged until the end.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (area.empty() || UpperCase(it->act.area) == UpperCase(area)) shown.push_back(&*it);
  }
  if (arguments->Has(kList)) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const JournalAct& act = shown[i]->act;
      const std::string state = State(*shown[i]);
      std::fprintf(out, "%zu\t%s\t%s@%s\t%s\t%s%s\n", i + 1, act.time.c_str(), OutsideText(act.user).c_str(),
                   OutsideText(act.host).c_str(), OutsideText(act.area).c_str(), OutsideText(ActSummary(act)).c_str(),
                   state.empty() ? "" : (" (" + state + ")").c_str());
    }
    return OutputWritten(out, err) ? 0 : kCommandFailed;
  }

  const JournalEntry* entry = nullptr;
  if (wanted) {
    if (*wanted > shown.size()) {
      std::fprintf(err, "quaylot: the journal holds %zu act(s)%s\n", shown.size(), area.empty() ? "" : " there");
      return kCommandFailed;
    }
    // Zero was refused with the arguments and larger numbers just above, so the subtraction cannot
    // wrap and the index is in range.
    entry = shown[*wanted - 1];
    if (const std::string why = NotUndoable(*entry); !why.empty()) {
      std::fprintf(err, "quaylot: act %zu (%s) is not undone: %s\n", *wanted, OutsideText(ActSummary(entry->act)).c_str(),
                   why.c_str());
      return kCommandFailed;
    }
  } else {
    const std::vector<const JournalEntry*> acts = UndoableActs(entries, area);
    if (acts.empty()) {
      std::fprintf(err, "quaylot: nothing to undo%s\n", area.empty() ? "" : (" in " + OutsideText(area)).c_str());
      return kCommandFailed;
    }
    // Without a number the front of UndoableActs is taken, so the order of that list decides which
    // act is undone by default.
    entry = acts.front();
  }
  const bool dry_run = arguments->Has(kDryRun);
  // A dry run takes the same path with the flag set, so its refusals are reported below just as
  // those of a real undo; `undone` must be true for "would undo" to be printed.
  const UndoOutcome outcome = UndoAct(program, *entry, dry_run);
  const std::string what = OutsideText(ActSummary(entry->act)) + " in " + OutsideText(entry->act.area) + ", " +
                           entry->act.time;
  if (!outcome.undone) {
    std::fprintf(err, "quaylot: cannot undo %s: %s\n", what.c_str(), OutsideText(outcome.reason).c_str());
    return kCommandFailed;
  }
  std::fprintf(out, "%s %s\n", dry_run ? "would undo" : "undone:", what.c_str());
  for (const std::string& note : outcome.notes) std::fprintf(out, "  %s\n", OutsideText(note).c_str());
  if (!outcome.rescue_path.empty()) {
    std::fprintf(out, "  another program changed the same lines; the undone list went to %s\n",
                 OutsideText(outcome.rescue_path).c_str());
  }
  // A notice about the journal goes to `err` but leaves the return value alone: the undo itself
  // has succeeded.
  if (!program.JournalNotice.empty()) std::fprintf(err, "quaylot: %s\n", OutsideText(program.JournalNotice).c_str());
  return OutputWritten(out, err) ? 0 : kCommandFailed;
}

}  // namespace quaylot
