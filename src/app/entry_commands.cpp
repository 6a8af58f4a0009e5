// SPDX-License-Identifier: MIT
// quaylot sell, hurl, copy, rename and erase: a file command of the file menu on one
// entry of one area, for a script or an upload processor. Each runs the work the key
// runs, and the list is saved as Esc saves it.
#include <optional>
#include <string>

#include "app/board_command_line.h"
#include "app/board_commands.h"
#include "board/report_text.h"
#include "commands/command_outcome.h"
#include "commands/entry_rules.h"
#include "commands/erase_clean.h"
#include "commands/rename_copy.h"
#include "commands/listed_copy.h"
#include "commands/sell_hurl.h"
#include "commands/target_dir.h"
#include "console/headless_console.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "text/text.h"

namespace quaylot {
namespace {

using file_commands::CommandOutcome;

enum { kDryRun };
constexpr KnownOption kOptions[] = {{"dry-run", '\0', "", kDryRun}};

struct EntryCommand {
  std::string_view word;
  std::string_view usage;
  std::string_view verb;  // in the line of what was done
  bool takes_third = false;  // the target directory or the new name
};

constexpr EntryCommand kEntryCommands[] = {
    {"sell", "quaylot sell [--dry-run] AREA NAME", "sold", false},
    {"hurl", "quaylot hurl [--dry-run] AREA NAME TARGET", "hurled", true},
    {"copy", "quaylot copy [--dry-run] AREA NAME TARGET", "copied", true},
    {"rename", "quaylot rename [--dry-run] AREA NAME NEWNAME", "renamed", true},
    {"erase", "quaylot erase [--dry-run] AREA NAME", "erased", false},
};

const EntryCommand* FindEntryCommand(std::string_view word) {
  for (const EntryCommand& command : kEntryCommands) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

// The line of the entry that names `name` (letter case not counting): the first that
// stands for a present file, else the first that names it at all; 0 for none.
std::int16_t FindEntry(const Program& program, std::string_view name) {
  const std::string wanted = UpperCase(name);
  std::int16_t first = 0;
  for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
    const std::string line = FetchLine(program, n);
    if (IsNonFileLine(line) || UpperCase(NameField(line)) != wanted) continue;
    if (program.EntryInfo.NoFile[n] == 0) return n;
    if (first == 0) first = n;
  }
  return first;
}

// The area's list in the line store, read as the file menu reads it; with `dry_run`
// only read, so that nothing on disk changes (a load makes a missing list and sweeps
// what a cut-short save left). A list that is not there is never made: no entry names
// the file. The reason, when it is not there.
std::optional<std::string> LoadArea(Program& program, const std::string& dir, bool dry_run) {
  const FilePath list_path = ListFileOf(program, dir);
  if (const std::int16_t link = CheckListLink(program.files, list_path);
      link == dos::kForeignLink || link == dos::kDanglingLink) {
    return ListFailure(ListResult::Failure::kNotOpened, link).Notice();
  }
  const ListFileReading reading = ReadListFile(program, dir);
  switch (reading.outcome) {
    case ListReadOutcome::kLoaded: break;
    case ListReadOutcome::kNotFound: return std::string("no entry names it: the area has no list file");
    case ListReadOutcome::kOpenFailed: return ListFailure(ListResult::Failure::kNotOpened, reading.status, dir).Notice();
    case ListReadOutcome::kTooLong: return ListResult{ListResult::Failure::kTooLong, dos::kOk, {}}.Notice();
    case ListReadOutcome::kReadFault: return ListFailure(ListResult::Failure::kNotRead, reading.status).Notice();
  }
  if (!dry_run) {
    const ListResult loaded = LoadList(program, dir);
    if (!loaded.ok()) return loaded.Notice();
    return std::nullopt;
  }
  program.CurrentDir = dir;
  for (std::size_t i = 0; i < reading.lines.size(); ++i) {
    StoreListLine(program, static_cast<std::int16_t>(i + 1), reading.lines[i]);
  }
  program.ListView.LineCount = static_cast<std::int16_t>(reading.lines.size());
  program.DescColumn = reading.desc_column;
  return std::nullopt;
}

// What the command would do, checked as far as it can be without doing it.
CommandOutcome DryRun(Program& program, std::string_view word, const std::string& third) {
  using namespace file_commands;
  const auto refused = [](std::optional<std::string> why) {
    return why ? CommandOutcome::Silent(*why) : CommandOutcome::Done();
  };
  const auto into = [&program](const std::string& target) {
    // A target directory that is not there fails the copy or the move.
    return DirectoryExists(program.files, target) ? CommandOutcome::Done() : InvalidPath();
  };
  if (word == "sell" || word == "hurl") {
    const std::string target = word == "sell" ? program.Settings.SaleDir.str() : third;
    if (CommandOutcome why = refused(word == "sell" ? SellRefusal(program) : HurlRefusal(program, target)); !why.done()) {
      return why;
    }
    if (CommandOutcome checked = MoveTargetCheck(program, target); !checked.done()) return checked;
    return into(target);
  }
  if (CommandOutcome why = refused(NoFileRefusal(program)); !why.done()) return why;
  if (word == "copy") {
    if (CommandOutcome why = refused(NoTargetRefusal(program, third)); !why.done()) return why;
    return into(third);
  }
  if (word == "rename") {
    const std::string old_name(NameField(FetchLine(program, program.ListView.Current)));
    const std::string new_name = RenamedName(old_name, third);
    if (CommandOutcome why = refused(NewNameRefusal(new_name)); !why.done()) return why;
    std::int16_t status = dos::kOk;
    if (UpperCase(new_name) == UpperCase(old_name) ||
        FindFile(program.files, FilePath::Entry(program.CurrentDir, new_name), status)) {
      return SameName();
    }
  }
  return CommandOutcome::Done();
}

CommandOutcome Work(Program& program, std::string_view word, const std::string& third) {
  using namespace file_commands;
  if (word == "sell") return SellWork(program);
  if (word == "hurl") return HurlWork(program, third);
  if (word == "copy") return CopyWork(program, third);
  if (word == "rename") return RenameWork(program, third);
  return EraseWork(program);
}

// What was done, in a line: "B:\UP: sold FOO.ZIP to B:\SALE".
std::string DoneLine(const Program& program, const EntryCommand& command, const std::string& area,
                     const std::string& name, const std::string& third, std::int16_t carried, bool dry_run) {
  std::string line = area + ": " + (dry_run ? "would " + std::string(command.word) : std::string(command.verb)) + " " +
                     OutsideText(name);
  if (carried > 0) line += " with " + std::to_string(carried) + (carried == 1 ? " continuation line" : " continuation lines");
  if (command.word == "sell") line += " to " + OutsideText(program.Settings.SaleDir.str());
  if (command.takes_third) line += " to " + OutsideText(third);
  return line + (dry_run ? " (dry run: nothing changed)" : "");
}

}  // namespace

bool IsEntryCommand(std::string_view word) { return FindEntryCommand(word) != nullptr; }

int RunEntryCommand(std::string_view word, const std::vector<std::string>& args, const std::string& config_file,
                    std::FILE* out, std::FILE* err) {
  const EntryCommand& command = *FindEntryCommand(word);
  const auto arguments = ParseBoardArguments(args, kOptions, command.usage, err);
  if (!arguments) return kCommandUsage;
  if (arguments->help) return ShowCommandUsage(command.usage, out, err);
  const std::size_t wanted = command.takes_third ? 3 : 2;
  if (arguments->names.size() != wanted) {
    return RefuseArguments(arguments->names.size() < wanted ? "too few arguments" : "too many arguments",
                           command.usage, err);
  }
  const bool dry_run = arguments->Has(kDryRun);
  const std::string& name = arguments->names[1];
  // A target as the prompt gives it back; a new name as typed.
  const std::string third = !command.takes_third       ? std::string()
                            : command.word == "rename" ? arguments->names[2]
                                                       : file_commands::TargetAsTyped(arguments->names[2]);

  HeadlessConsole console;
  Program program(console);
  const auto dir = ChooseArea(program, config_file, arguments->names[0], err);
  if (!dir) return kCommandUsage;
  const std::string area = OutsideText(*dir);
  const auto refuse = [&](const std::string& why) {
    std::fprintf(err, "quaylot: %s: %s: %s\n", area.c_str(), OutsideText(name).c_str(), OutsideText(why).c_str());
    return kCommandFailed;
  };

  if (const auto failed = LoadArea(program, *dir, dry_run)) return refuse(*failed);
  const std::int16_t entry = FindEntry(program, name);
  if (entry == 0) return refuse("no entry of the list names it");
  program.ListView.Current = entry;
  const std::string listed(NameField(FetchLine(program, entry)));

  const CommandOutcome outcome = dry_run ? DryRun(program, command.word, third) : Work(program, command.word, third);
  if (!outcome.done()) return refuse(outcome.notice);
  // A new name as the file gets it.
  const std::string shown = command.word == "rename" ? file_commands::RenamedName(listed, third) : third;
  // The continuation lines that go with the entry (MULTILINE).
  const bool carries = command.word == "sell" || command.word == "hurl" || command.word == "erase";
  const std::int16_t carried =
      !dry_run ? outcome.carried : carries ? file_commands::CarriedLines(program, entry) : std::int16_t{0};
  std::fprintf(out, "%s\n", DoneLine(program, command, area, listed, shown, carried, dry_run).c_str());
  int code = 0;
  // An erased entry whose file stays: the line goes all the same, as on the screen.
  if (!outcome.notice.empty()) code = refuse(outcome.notice);
  if (!dry_run && program.ListChanged && !SavedOrRescued(program, SaveList(program), area, err)) code = kCommandFailed;
  if (!OutputWritten(out, err)) return kCommandFailed;
  return code;
}

}  // namespace quaylot
