// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <algorithm>

namespace quaylot {
namespace {

CommandLine UsageError(std::string message) {
  CommandLine refused;
  refused.action = CommandLine::Action::kUsageError;
  refused.error = std::move(message);
  return refused;
}

bool IsCommand(std::string_view word, std::span<const std::string_view> commands) {
  return std::find(commands.begin(), commands.end(), word) != commands.end();
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const std::string_view> commands) {
  CommandLine parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!is_option) {
      if (!IsCommand(argument, commands)) return UsageError("unexpected argument '" + argument + "'");
      parsed.command = argument;
      parsed.command_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      parsed.action = CommandLine::Action::kHelp;
    } else if (argument == "--version") {
      // --help wins when both are asked for.
      if (parsed.action != CommandLine::Action::kHelp) parsed.action = CommandLine::Action::kVersion;
    } else if (argument == "-c" || argument == "--config" || argument.starts_with("--config=") ||
               (argument.starts_with("-c") && !argument.starts_with("--"))) {
      // -c FILE, -cFILE, --config FILE, --config=FILE
      std::string file;
      if (argument == "-c" || argument == "--config") {
        if (i + 1 < arguments.size()) file = arguments[++i];
      } else {
        file = argument.substr(argument[1] == '-' ? 9 : 2);
      }
      if (file.empty()) return UsageError("option '" + argument + "' needs a file name");
      parsed.config_file = file;
    } else {
      return UsageError("unknown option '" + argument + "'");
    }
  }
  return parsed;
}

std::string UsageText() {
  return "Usage: quaylot [-c FILE]\n"
         "       quaylot [-c FILE] check [--json] [AREA...]\n"
         "       quaylot [-c FILE] import [--dry-run] [--names-only] AREA...\n";
}

std::string HelpText() {
  return UsageText() +
         "\n"
         "Quaylot keeps a bulletin board's file areas in order: it shows each directory's\n"
         "list file against the files on disk and erases, sells, hurls, copies and renames\n"
         "files with their list lines kept in step.\n"
         "\n"
         "Commands:\n"
         "  check [--json] [AREA...]     report, over every area or the ones named, missing\n"
         "                               and unlisted files, duplicates, empty files, names\n"
         "                               equal but for case, names DOS cannot take, lists\n"
         "                               Quaylot refuses or cuts, and files a cut-short save\n"
         "                               left; exit 0 nothing found, 1 found, 2 bad setup\n"
         "  import [--dry-run] [--names-only] AREA...\n"
         "                               add a line for every unlisted file with the\n"
         "                               FILE_ID.DIZ or DESC.SDI inside its archive;\n"
         "                               --names-only: every file under its name alone\n"
         "\n"
         "Options:\n"
         "  -c, --config FILE  read FILE as the configuration instead of searching\n"
         "  -h, --help         show this text\n"
         "      --version      show the version\n"
         "\n"
         "The configuration is the first of:\n"
         "  ./QLT.DAT                         in the current directory\n"
         "  $QUAYLOT\\QLT.DAT                  in the directory QUAYLOT names\n"
         "  $XDG_CONFIG_HOME/quaylot/QLT.DAT  by default ~/.config/quaylot/QLT.DAT\n"
         "The file found at start is read again, and only it, on every return to the\n"
         "directory menu.\n"
         "\n"
         "Environment:\n"
         "  QUAYLOT          the directory that holds QLT.DAT\n"
         "  QUAYLOT_DRIVE_X  the host directory of drive X: (QUAYLOT_DRIVE_C, ...)\n"
         "  COMSPEC, SHELL   the command interpreter of D (else /bin/sh)\n"
         "  XDG_CONFIG_HOME  where QLT.DAT is looked for last (default ~/.config)\n"
         "  XDG_STATE_HOME   where rescue files go (default ~/.local/state)\n"
         "  NO_COLOR         when set and not empty, draw without colour\n"
         "  TERM, LC_ALL, LC_CTYPE, LANG  the terminal and its character set\n"
         "\n"
         "See quaylot(1) for the keys and qlt.dat(5) for the configuration file.\n";
}

}  // namespace quaylot
