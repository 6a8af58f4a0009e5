// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaylot {
namespace {

using Action = CommandLine::Action;

// Runs a table of argument lists through the parser and compares action, configuration file and
// error text for each. A refused line must also leave the configuration file empty, since that
// field is compared in the error rows too.
TEST(CommandLineTest, OptionsAndRefusals) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string config_file;
    std::string error;
  };
  // The rows fix precedence as well as spelling: help wins over an earlier --version, the last -c
  // wins, and a stray argument turns even --help into a usage error. After "--" an option's
  // spelling is a plain argument, so "-c" there is unexpected rather than short of a file name.
  // "--config=" with nothing behind it counts as a missing name.
  const std::vector<Case> cases = {
      {{}, Action::kRun, "", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"--version", "--help"}, Action::kHelp, "", ""},
      {{"-c", "board.dat"}, Action::kRun, "board.dat", ""},
      {{"-cboard.dat"}, Action::kRun, "board.dat", ""},
      {{"--config", "/etc/qlt"}, Action::kRun, "/etc/qlt", ""},
      {{"--config=/etc/qlt"}, Action::kRun, "/etc/qlt", ""},
      {{"-c", "a", "-c", "b"}, Action::kRun, "b", ""},
      {{"--", "-c"}, Action::kUsageError, "", "unexpected argument '-c'"},
      {{"--bogus"}, Action::kUsageError, "", "unknown option '--bogus'"},
      {{"-V"}, Action::kUsageError, "", "unknown option '-V'"},
      {{"--configure"}, Action::kUsageError, "", "unknown option '--configure'"},
      {{"foo"}, Action::kUsageError, "", "unexpected argument 'foo'"},
      {{"-"}, Action::kUsageError, "", "unexpected argument '-'"},
      {{"--help", "foo"}, Action::kUsageError, "", "unexpected argument 'foo'"},
      {{"-c"}, Action::kUsageError, "", "option '-c' needs a file name"},
      {{"--config"}, Action::kUsageError, "", "option '--config' needs a file name"},
      {{"--config="}, Action::kUsageError, "", "option '--config=' needs a file name"},
  };
  for (const Case& c : cases) {
    // Joined arguments label a failure, as the loop has no other sign of which row it is on.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    // With no subcommands offered, a bare word such as "foo" can only be refused.
    const CommandLine parsed = ParseCommandLine(c.arguments, {});
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.config_file, c.config_file) << shown;
    EXPECT_EQ(parsed.error, c.error) << shown;
  }
}

// Options before the subcommand belong to the program; whatever follows it is handed over
// unparsed. That is why "--all" raises no unknown-option error here.
TEST(CommandLineTest, ASubcommandTakesTheArgumentsAfterIt) {
  const std::vector<std::string_view> commands = {"tidy"};
  const std::vector<std::string> arguments = {"-c", "x.dat", "tidy", "--all", "C:\\BBS"};
  const CommandLine parsed = ParseCommandLine(arguments, commands);
  EXPECT_EQ(parsed.action, Action::kRun);
  EXPECT_EQ(parsed.config_file, "x.dat");
  EXPECT_EQ(parsed.command, "tidy");
  EXPECT_EQ(parsed.command_arguments, (std::vector<std::string>{"--all", "C:\\BBS"}));
  // A word that merely begins like a subcommand is refused as any other stray argument.
  EXPECT_EQ(ParseCommandLine(std::vector<std::string>{"tidier"}, commands).error, "unexpected argument 'tidier'");
}

TEST(CommandLineTest, HelpNamesEveryOptionPlaceAndVariable) {
  const std::string help = HelpText();
  for (const char* part : {"--config FILE", "--help", "--version", "./QLT.DAT", "$QUAYLOT\\QLT.DAT",
                           "$XDG_CONFIG_HOME/quaylot/QLT.DAT", "~/.config/quaylot/QLT.DAT", "QUAYLOT_DRIVE_X",
                           "COMSPEC", "SHELL", "XDG_STATE_HOME", "NO_COLOR", "quaylot(1)", "qlt.dat(5)"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Searching backwards from position 0 can match only at the very start, so 0 means the help
  // opens with the usage text.
  EXPECT_EQ(help.rfind(UsageText(), 0), 0u);
}

}  // namespace
}  // namespace quaylot
