// SPDX-License-Identifier: MIT
// quaylot: the file area manager, on the terminal it is started in.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/board_commands.h"
#include "app/command_line.h"
#include "app/driver.h"
#include "app/settings.h"
#include "platform/process.h"
#include "console/terminal_console.h"
#include "state/program.h"
#include "text/text.h"

namespace {

// The words of the subcommands that run instead of the menus.
constexpr std::array<std::string_view, 12> kCommands{"check", "import", "prune",  "export", "sell",  "hurl",
                                                    "copy",  "rename", "erase", "clean",  "undo", "trash"};

int RunBoardCommand(const quaylot::CommandLine& line) {
  const auto& args = line.command_arguments;
  if (line.command == "check") return quaylot::RunCheckCommand(args, line.config_file, stdout, stderr);
  if (line.command == "import") return quaylot::RunImportCommand(args, line.config_file, stdout, stderr);
  if (line.command == "prune") return quaylot::RunPruneCommand(args, line.config_file, stdout, stderr);
  if (line.command == "undo") return quaylot::RunUndoCommand(args, line.config_file, stdout, stderr);
  if (line.command == "trash") return quaylot::RunTrashCommand(args, line.config_file, stdout, stderr);
  if (line.command == "clean") return quaylot::RunCleanCommand(args, line.config_file, stdout, stderr);
  if (quaylot::IsEntryCommand(line.command)) {
    return quaylot::RunEntryCommand(line.command, args, line.config_file, stdout, stderr);
  }
  return quaylot::RunExportCommand(args, line.config_file, stdout, stderr);
}

// Every text printed outside the screen may hold bytes from QLT.DAT, the environment or
// the command line: escaped, none of them can reach the terminal as a control sequence.
void PrintLines(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    std::fprintf(stream, "%s\n", quaylot::PrintableText(text.substr(start, end - start)).c_str());
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

void PrintFatal(const quaylot::Program& program) {
  PrintLines(stderr, program.FatalMessage);
  PrintLines(stderr, program.FatalDetail);
}

// Warnings about the configuration stay readable: on a terminal the operator reads them
// and presses Enter before the screen covers them.
void ShowWarnings(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  for (const std::string& warning : warnings) PrintLines(stderr, "quaylot: warning: " + warning);
  if (!quaylot::InteractiveTerminal()) return;
  std::fputs("Press Enter to go on (Ctrl-C quits).", stderr);
  std::fflush(stderr);
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const quaylot::CommandLine command_line =
      quaylot::ParseCommandLine(arguments, kCommands);
  switch (command_line.action) {
    case quaylot::CommandLine::Action::kHelp: {
      // One write, so that a write that fails (a full disk) is told with its cause.
      static char buffer[1 << 14];
      std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
      std::fputs(quaylot::HelpText().c_str(), stdout);
      return quaylot::OutputWritten(stdout, stderr) ? 0 : 1;
    }
    case quaylot::CommandLine::Action::kVersion:
      std::printf("quaylot %s\n", quaylot::kVersion);
      return quaylot::OutputWritten(stdout, stderr) ? 0 : 1;
    case quaylot::CommandLine::Action::kUsageError:
      PrintLines(stderr, "quaylot: " + command_line.error);
      std::fputs(quaylot::UsageText().c_str(), stderr);
      std::fputs("Try 'quaylot --help' for more.\n", stderr);
      return 2;
    case quaylot::CommandLine::Action::kRun:
      break;
  }

  // A file size limit must show as a short write that the program reports, not end it.
  quaylot::IgnoreFileSizeSignal();
  if (!command_line.command.empty()) return RunBoardCommand(command_line);

  quaylot::TerminalConsole console;
  quaylot::Program program(console);
  program.ConfigFile = command_line.config_file;
  // The first reading comes before the screen opens, so that a configuration error or
  // warning is printed where it stays, with the file and line it is about.
  ShowWarnings(quaylot::ReadSettingsAtStart(program));
  if (program.Fatal) {
    PrintFatal(program);
    return 1;
  }

  std::string error;
  if (!console.Start(error)) {
    PrintLines(stderr, "quaylot: " + error);
    return 1;
  }
  // Standard error is held back while the screen is up: the notes come out once the
  // terminal is given back.
  console.SetHangupHandler([&program] {
    quaylot::SaveOnHangup(program);
    for (const std::string& note : quaylot::RescueNotes(program)) PrintLines(stderr, "quaylot: " + note);
    std::fflush(stderr);
  });
  const int code = quaylot::RunQuaylot(program);
  console.Stop();

  // The last words stay readable on the normal screen once the terminal is back.
  if (program.Fatal) {
    PrintFatal(program);
    for (const std::string& note : quaylot::RescueNotes(program)) PrintLines(stderr, "quaylot: " + note);
    return code;
  }
  std::printf("\n");
  for (const std::string& line : quaylot::ExitBannerLines()) std::printf("%s\n", line.c_str());
  for (const std::string& note : quaylot::RescueNotes(program)) PrintLines(stdout, note);
  return code;
}
