// quaylot: the file area manager, on the terminal it is started in.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/driver.h"
#include "platform/terminal_console.h"
#include "state/program.h"

namespace {

constexpr const char* kHelp =
    "Usage: quaylot\n"
    "\n"
    "Quaylot keeps a bulletin board's file areas in order: it shows each directory's\n"
    "list file against the files on disk and erases, sells, hurls, copies and renames\n"
    "files with their list lines kept in step.\n"
    "\n"
    "It reads QLT.DAT from the current directory, else from the directory named by\n"
    "the QUAYLOT environment variable. Drive letters in paths map to host directories\n"
    "through QUAYLOT_DRIVE_C, QUAYLOT_DRIVE_D and so on.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quaylot %s\n", quaylot::kVersion);
      return 0;
    }
  }

  // A file size limit must show as a short write that the program reports, not end it.
  std::signal(SIGXFSZ, SIG_IGN);

  quaylot::TerminalConsole console;
  std::string error;
  if (!console.Start(error)) {
    std::fprintf(stderr, "quaylot: %s\n", error.c_str());
    return 1;
  }
  quaylot::Program program(console);
  console.SetHangupHandler([&program] { quaylot::SaveOnHangup(program); });
  const int code = quaylot::RunQuaylot(program);
  console.Stop();

  // The last words stay readable on the normal screen once the terminal is back.
  if (program.Fatal) {
    std::printf("%s\n", program.FatalMessage.c_str());
    return code;
  }
  std::printf("\n");
  for (const std::string& line : quaylot::ExitBannerLines()) std::printf("%s\n", line.c_str());
  return code;
}
