// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <algorithm>

#include "platform/command_options.h"

namespace quaylot {
namespace {

// Splits the program's own command line into an action, a configuration file and a subcommand with
// its arguments, and holds the usage and help texts. ParseCommandLine prints nothing and does not
// run the subcommand: a refusal comes back as a CommandLine with the usage-error action and a
// message, and the caller acts on it. The caller also supplies the list of known subcommands, so a
// new one must be added there as well as to the two texts. These ids tie the rows of the option
// table to the branches of the parsing loop.
enum OptionId { kConfig, kHelp, kVersion };

// The short and the long form share a row and so an id, which is why the loop below need not know
// which one was typed. The third column says what value the option needs; it is empty for the two
// that take none.
constexpr KnownOption kOptions[] = {
    {"config", 'c', "a file name", kConfig},
    {"help", 'h', "", kHelp},
    {"version", 'V', "", kVersion},
};

// Starts from a fresh CommandLine, so nothing read before the error, such as a -c file, is passed
// on with the refusal.
CommandLine UsageError(std::string message) {
  CommandLine refused;
  refused.action = CommandLine::Action::kUsageError;
  refused.error = std::move(message);
  return refused;
}

// The whole word must match, letter case included: "Check" or "chec" is not taken for "check".
bool IsCommand(std::string_view word, std::span<const std::string_view> commands) {
  return std::find(commands.begin(), commands.end(), word) != commands.end();
}

}  // namespace

// With "-c my.dat check --json UTIL" the configuration file is my.dat, the command is check and
// its arguments are --json and UTIL. Those are handed on unread, so a mistake in them is for the
// subcommand to refuse.
CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const std::string_view> commands) {
  // The first operand is a subcommand: the options after it are its own.
  const ParsedOptions parsed = ParseOptions(arguments, kOptions, true);
  // Comes before the options are looked at, so one bad option refuses the line even if --help was
  // given too.
  if (!parsed.error.empty()) return UsageError(parsed.error);
  CommandLine line;
  for (const GivenOption& option : parsed.options) {
    if (option.id == kConfig) {
      // Each use overwrites the one before, so the last -c counts.
      line.config_file = option.value;
    } else if (option.id == kHelp) {
      line.action = CommandLine::Action::kHelp;
    } else if (line.action != CommandLine::Action::kHelp) {
      // --help wins when both are asked for.
      line.action = CommandLine::Action::kVersion;
    }
  }
  // Without an operand the command stays empty and the action is whatever the options made it, or
  // the default if there were none.
  if (!parsed.operands.empty()) {
    const std::string& word = parsed.operands.front();
    // Also refuses an unknown word after --help or --version: "quaylot --help foo" ends as a usage
    // error and not as the help text.
    if (!IsCommand(word, commands)) return UsageError("unexpected argument '" + word + "'");
    line.command = word;
    // The word itself is left out, as it is already in `command`; nothing after it gives an empty
    // list.
    line.command_arguments.assign(parsed.operands.begin() + 1, parsed.operands.end());
  }
  return line;
}

// Also the opening of HelpText, so a change to a subcommand's options here shows in both. The
// subcommand files carry their own usage lines, which have to be kept in step by hand. The text
// ends with a newline, so callers need not add one.
std::string UsageText() {
  return "Usage: quaylot [-c FILE]\n"
         "       quaylot [-c FILE] check [--json] [--older-than DAYS] [AREA...]\n"
         "       quaylot [-c FILE] import [--dry-run] [--names-only] [--from-descript-ion] [--date]\n"
         "                                [--quiet] [--log FILE] [AREA...]\n"
         "       quaylot [-c FILE] prune --missing [--dry-run] [--quiet] [AREA...]\n"
         "       quaylot [-c FILE] export --descript-ion AREA...\n"
         "       quaylot [-c FILE] sell|erase [--dry-run] AREA NAME\n"
         "       quaylot [-c FILE] hurl|copy [--dry-run] AREA NAME TARGET\n"
         "       quaylot [-c FILE] rename [--dry-run] AREA NAME NEWNAME\n"
         "       quaylot [-c FILE] clean [--dry-run]\n"
         "       quaylot [-c FILE] undo [--list] [--dry-run] [AREA] [N]\n"
         "       quaylot [-c FILE] trash [--empty] [--older-than DAYS]\n";
}

// Puts the longer description after the usage lines, so each command appears twice: its form in
// UsageText, and what it does, with its options, here.
std::string HelpText() {
  // The literals join into one before the + is applied, so a line added below needs its own \n and
  // no operator. A backslash is written twice to print once, as in the path after $QUAYLOT.
  return UsageText() +
         "\n"
         "Quaylot keeps a bulletin board's file areas in order: it shows each directory's\n"
         "list file against the files on disk and erases, sells, hurls, copies and renames\n"
         "files with their list lines kept in step.\n"
         "\n"
         "Commands (an AREA is a directory of QLT.DAT, or its last part):\n"
         "  check [--json] [--older-than DAYS] [AREA...]\n"
         "                               report, over every area or the ones named, missing\n"
         "                               and unlisted files, duplicates, empty files, names\n"
         "                               equal but for case, names DOS cannot take, lists\n"
         "                               Quaylot refuses or cuts, and files a cut-short save\n"
         "                               left; --older-than: listed files older than DAYS;\n"
         "                               --json: JSON Lines; exit 0 nothing found, 1 found,\n"
         "                               2 bad setup\n"
         "  import [OPTIONS] [AREA...]   add a line for every unlisted file of the ACTIVE\n"
         "                               areas (or those named) with the FILE_ID.DIZ or\n"
         "                               DESC.SDI inside its archive; --names-only: every\n"
         "                               file under its name alone; --from-descript-ion:\n"
         "                               descriptions from the area's DESCRIPT.ION first;\n"
         "                               --date: the file's date before its description;\n"
         "                               --quiet: nothing for an area that added nothing;\n"
         "                               --log FILE: a time-stamped line per file\n"
         "  prune --missing [--dry-run] [--quiet] [AREA...]\n"
         "                               take the entries of files that are gone, with their\n"
         "                               continuation lines, out of the lists\n"
         "  export --descript-ion AREA...\n"
         "                               write each area's DESCRIPT.ION from its list\n"
         "  sell AREA NAME, hurl AREA NAME TARGET, copy AREA NAME TARGET,\n"
         "  rename AREA NAME NEWNAME, erase AREA NAME\n"
         "                               the file menu's command on the entry that names\n"
         "                               NAME (an AREA may also be its number on the\n"
         "                               directory menu); --dry-run: say what it would do\n"
         "  clean [--dry-run]            erase the files the SALE list names, as C does\n"
         "  undo [--list] [--dry-run] [AREA] [N]\n"
         "                               undo the last change, or change N of --list\n"
         "  trash [--empty] [--older-than DAYS]\n"
         "                               the trash's size; --empty: delete (older) files\n"
         "\n"
         "Options:\n"
         "  -c, --config FILE  read FILE as the configuration instead of searching\n"
         "  -h, --help         show this text (after a command: its usage)\n"
         "  -V, --version      show the version\n"
         "\n"
         "The configuration is the first of:\n"
         "  ./QLT.DAT                         in the current directory\n"
         "  $QUAYLOT\\QLT.DAT                  in the directory QUAYLOT names\n"
         "  $XDG_CONFIG_HOME/quaylot/QLT.DAT  by default ~/.config/quaylot/QLT.DAT\n"
         "  $XDG_CONFIG_DIRS/quaylot/QLT.DAT  each directory in turn, by default /etc/xdg\n"
         "  /etc/quaylot/QLT.DAT              the system's\n"
         "The file found at start is read again, and only it, on every return to the\n"
         "directory menu.\n"
         "\n"
         "Environment:\n"
         "  QUAYLOT          the directory that holds QLT.DAT\n"
         "  QUAYLOT_DRIVE_X  the host directory of drive X: (QUAYLOT_DRIVE_C, ...)\n"
         "  COMSPEC, SHELL   the command interpreter of D (else /bin/sh)\n"
         "  XDG_CONFIG_HOME  where QLT.DAT is looked for after QUAYLOT (default ~/.config)\n"
         "  XDG_CONFIG_DIRS  the system's places for it (default /etc/xdg)\n"
         "  XDG_STATE_HOME   where rescue files and the journal go (default ~/.local/state)\n"
         "  XDG_DATA_HOME    the home trash (default ~/.local/share)\n"
         "  NO_COLOR         when set and not empty, draw without colour\n"
         "  TERM, LC_ALL, LC_CTYPE, LANG  the terminal and its character set\n"
         "\n"
         "See quaylot(1) for the keys and qlt.dat(5) for the configuration file.\n";
}

}  // namespace quaylot
