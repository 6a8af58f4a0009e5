// SPDX-License-Identifier: MIT
// keyecho: shows the PC key codes that the terminal console delivers, for the
// end-to-end key tests. Row 2 reads "n=<keys so far> last=<codes>", where an ordinary
// key shows as one hex byte ("1B") and an extended one as "00 3B"; rows 4 to 18 keep
// the recent keys. Row 20 holds glyphs in known colours. Typed words act:
//   quit   ends it; once the terminal is given back it prints "keyecho done"
//   shell  hands the terminal to `sh -c "$KEYECHO_SHELL"` and takes it back
//   boom   raises SIGSEGV;  throw  throws an exception nobody catches
// SIGTERM and SIGHUP run the hangup handler, which writes the file named by
// KEYECHO_HANGUP_FILE. With KEYECHO_STDERR set it writes a line to standard error
// while the screen is up; with KEYECHO_LOG it appends each key's codes to that file,
// for terminals whose screen a test cannot read.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>

#include "console/terminal_console.h"
#include "support/key_text.h"

namespace {

using quaylot::testing::Hex;

// Cells with known glyphs and attributes, read back by the colour tests.
struct Sample {
  std::uint8_t ch, attr;
};
constexpr Sample kSamples[] = {
    {0xC9, 0x1E}, {0xCD, 0x1E}, {0xBB, 0x1E}, {0xB0, 0x4F}, {0xB1, 0x4F}, {0xB2, 0x4F}, {0x01, 0x70},
    {0x02, 0x70}, {0x00, 0x07}, {0x18, 0x0C}, {'A', 0x8E},  {'b', 0x03},  {0xDB, 0x0A}, {0xFB, 0x6D},
};

void DrawSamples(quaylot::Screen& screen) {
  screen.Window(1, 1, 80, 25);
  screen.GotoXY(1, 20);
  for (const Sample& sample : kSamples) {
    screen.SetTextAttr(sample.attr);
    screen.Write(std::string(1, static_cast<char>(sample.ch)));
  }
  screen.SetTextAttr(0x07);
}

// Runs the shell command as the program's DOS shell does: the terminal handed over
// for the time it runs.
void RunShell(quaylot::TerminalConsole& console) {
  const char* command = std::getenv("KEYECHO_SHELL");
  console.Suspend();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command ? command : "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  console.Resume();
}

bool EndsWith(const std::string& text, const std::string& word) {
  return text.size() >= word.size() && text.compare(text.size() - word.size(), word.size(), word) == 0;
}

}  // namespace

int main() {
  quaylot::TerminalConsole console;
  std::string error;
  if (!console.Start(error)) {
    std::fprintf(stderr, "keyecho: %s\n", error.c_str());
    return 1;
  }
  console.SetHangupHandler([] {
    if (const char* path = std::getenv("KEYECHO_HANGUP_FILE")) {
      if (std::FILE* file = std::fopen(path, "w")) {
        std::fputs("hangup\n", file);
        std::fclose(file);
      }
    }
  });

  if (std::getenv("KEYECHO_STDERR")) std::fprintf(stderr, "keyecho wrote this to stderr\n");

  quaylot::Screen& screen = console.screen();
  screen.ClrScr();
  screen.GotoXY(1, 1);
  screen.Write("keyecho ready");
  DrawSamples(screen);

  std::deque<std::string> recent;
  std::string typed;
  int count = 0;
  for (;;) {
    screen.GotoXY(1, 2);
    screen.Write("n=" + std::to_string(count) + " last=" + (recent.empty() ? std::string("-") : recent.back()));
    screen.ClrEol();
    for (int i = 0; i < 15; ++i) {
      screen.GotoXY(1, 4 + i);
      screen.ClrEol();
      if (i < static_cast<int>(recent.size())) screen.Write(recent[recent.size() - 1 - i]);
    }
    screen.GotoXY(1, 24);  // where the hardware cursor should stand

    const std::uint8_t byte = console.ReadKey();
    std::string codes = Hex(byte);
    if (byte == 0) codes += " " + Hex(console.ReadKey());
    ++count;
    if (const char* log = std::getenv("KEYECHO_LOG")) {
      if (std::FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s\n", codes.c_str());
        std::fclose(file);
      }
    }
    recent.push_back(codes);
    if (recent.size() > 15) recent.pop_front();
    typed = byte == 0 ? std::string() : (typed + static_cast<char>(byte));
    if (typed.size() > 8) typed.erase(0, typed.size() - 8);
    if (EndsWith(typed, "quit")) break;
    if (EndsWith(typed, "shell")) {
      RunShell(console);
      if (std::getenv("KEYECHO_STDERR")) std::fprintf(stderr, "keyecho wrote this after the shell\n");
    }
    if (EndsWith(typed, "boom")) std::raise(SIGSEGV);
    if (EndsWith(typed, "throw")) throw std::runtime_error("keyecho threw on purpose");
  }
  console.Stop();
  std::printf("keyecho done\n");
  return 0;
}
