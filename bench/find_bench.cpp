// SPDX-License-Identifier: MIT
// Find on the directory menu through the real quaylot in a pseudo-terminal, over a board
// of 500 directories whose lists do not hold the text, so that every list is read to its
// end: from the Enter that starts the search to "No match found!", round by round with
// `LC_ALL=C grep -il` over the same list files. Lists of 512 lines and of 64 lines; the
// directories' names on disk spelt as QLT.DAT spells them, in lower case and mixed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/list_search.h"
#include "interleaved_rounds.h"
#include "name_spelling.h"
#include "settled_board.h"
#include "support/pty_child.h"
#include "support/temp_dir.h"

#ifndef QUAYLOT_BINARY
#define QUAYLOT_BINARY ""
#endif

namespace {

using quaylot::bench::Spelling;
using quaylot::testing::PtyChild;
using Clock = std::chrono::steady_clock;

constexpr int kDirectories = 500;
constexpr int kLineCounts[] = {512, 64};
constexpr const char* kAbsentText = "QZXJW";
constexpr int kRounds = 11;

// A list as the saver writes it: entries of 60 characters, with a header and a
// continuation line now and then at 79.
std::string ListText(int dir, int lines) {
  static const char* const kWords[] = {"utility", "archive",   "Game", "of",     "the",      "DOS",   "BBS", "door",
                                       "v2.1",    "shareware", "Text", "editor", "graphics", "modem", "fast"};
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    std::string line;
    if (n % 16 == 1) {
      line = " ---- Section " + std::to_string(n / 16 + 1) + " of directory " + std::to_string(dir) + " ----";
      line.resize(79, ' ');
    } else if (n % 5 == 0) {
      line = "              continued: " + std::string(kWords[(n * 7 + dir) % 15]) + " for " + kWords[n % 15];
      line.resize(79, ' ');
    } else {
      line = "F" + std::to_string(dir) + "N" + std::to_string(n) + ".ZIP";
      line.resize(13, ' ');
      for (int w = 0; line.size() < 60; ++w) line += std::string(kWords[(n + w * 3 + dir) % 15]) + " ";
      line.resize(60, ' ');
    }
    text += line + "\r\n";
  }
  return text;
}

// The board's directories sit under drive B:, which QUAYLOT_DRIVE_B maps to the board;
// QLT.DAT names them B:\D1 to B:\D499 and B:\SALE.
struct Board {
  Board(Spelling spelling, int lines) {
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (int d = 1; d <= kDirectories; ++d) {
      const bool sale = d == kDirectories;
      const std::string name = sale ? "SALE" : "D" + std::to_string(d);
      config += std::string(sale ? "SALEDIR" : "SYSDIR") + " B:\\" + name + "\r\n";
      const std::string relative = "board/" + quaylot::bench::SpeltOnDisk(name, spelling, d) + "/FILES.BBS";
      dir.Write(relative, ListText(d, lines));
      files.push_back(dir.Path(relative));
    }
    dir.Write("board/QLT.DAT", config);
    dir.MakeDir("home");
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_B=" + dir.Path("board"),
                                    "HOME=" + dir.Path("home")};
    for (const char* name : {"PATH", "TERMINFO", "TERMINFO_DIRS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
  }

  quaylot::testing::TempDir dir;
  std::vector<std::string> files;
};

// Every board, made before the first benchmark, and left to settle.
std::map<std::pair<Spelling, int>, std::unique_ptr<Board>>& Boards() {
  static std::map<std::pair<Spelling, int>, std::unique_ptr<Board>> boards = [] {
    std::map<std::pair<Spelling, int>, std::unique_ptr<Board>> made;
    for (int lines : kLineCounts) {
      for (Spelling spelling : quaylot::bench::kSpellings) made[{spelling, lines}] = std::make_unique<Board>(spelling, lines);
    }
    quaylot::bench::WaitTillSettled();
    return made;
  }();
  return boards;
}

// `LC_ALL=C grep -il` over the board's list files, in a child; its wall-clock time.
double GrepSeconds(const Board& board) {
  std::vector<std::string> args = {"grep", "-il", kAbsentText};
  args.insert(args.end(), board.files.begin(), board.files.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string locale = "LC_ALL=C", path = "PATH=/usr/bin:/bin";
  char* envp[] = {locale.data(), path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("grep did not start");
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // grep says 1 when no file matched.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) throw std::runtime_error("grep found the text or failed");
  return seconds;
}

// Starts quaylot on the board, types F and the text, and times the Enter that starts
// the search to the last byte of "No match found!".
double FindThroughTheBinary(const Board& board) {
  PtyChild child({QUAYLOT_BINARY}, board.dir.Path("board"), board.Environment());
  if (!child.ReadBurst("File Area Manager").complete) throw std::runtime_error("quaylot showed no directory menu");
  child.Send("F");
  if (!child.ReadBurst("Search string:").complete) throw std::runtime_error("Find asked for no text");
  child.Send(kAbsentText);
  child.ReadBurst("");
  const Clock::time_point sent = Clock::now();
  child.Send("\r");
  const PtyChild::Burst ended = child.ReadBurst("No match found!");
  if (!ended.complete) throw std::runtime_error("Find did not end with no match");
  child.KillAndWait(SIGKILL);
  return std::chrono::duration<double>(ended.last - sent).count();
}

void BM_FindThroughTheBinary(benchmark::State& state) {
  if (*QUAYLOT_BINARY == '\0') {
    state.SkipWithError("this build has no quaylot program");
    return;
  }
  const auto spelling = static_cast<Spelling>(state.range(1));
  const Board& board = *Boards().at({spelling, static_cast<int>(state.range(0))});
  quaylot::bench::RoundSeconds seconds;
  if (!quaylot::bench::RunRounds(state, {[&] { return FindThroughTheBinary(board); }, [&] { return GrepSeconds(board); }},
                                 seconds)) {
    return;
  }
  quaylot::bench::SetMedianMs(state, "find_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "grep_ms", seconds[1]);
  quaylot::bench::SetRatio(state, "ratio", quaylot::bench::RoundRatios(seconds, 0, 1));
  state.SetLabel(quaylot::bench::SpellingLabel(spelling));
}
BENCHMARK(BM_FindThroughTheBinary)
    ->ArgsProduct({{512, 64},
                   {static_cast<int>(Spelling::kAsListed), static_cast<int>(Spelling::kLower),
                    static_cast<int>(Spelling::kMixed)}})
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

void BM_FirstMatchingLineOneList(benchmark::State& state) {
  const std::string list = ListText(7, 512);
  for (auto _ : state) benchmark::DoNotOptimize(quaylot::FirstMatchingLine(list, kAbsentText));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_FirstMatchingLineOneList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
