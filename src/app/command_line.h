// SPDX-License-Identifier: MIT
// quaylot's command line: the options, and a place for subcommands (`quaylot WORD ...`).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string config_file;  // -c FILE, --config FILE: empty means the usual search
  // A subcommand's word and the arguments after it, which are its own; empty command:
  // the menus.
  std::string command;
  std::vector<std::string> command_arguments;
  std::string error;  // for kUsageError: what was wrong, naming the argument
};

// Reads the arguments after the program name. Options come before a subcommand; a word
// that is not in `commands` is refused, and so is an unknown option.
CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const std::string_view> commands);

// The one-line usage text, and the whole --help text.
std::string UsageText();
std::string HelpText();

}  // namespace quaylot
