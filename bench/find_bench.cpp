// SPDX-License-Identifier: MIT
// Find on the directory menu over a large board, against `LC_ALL=C grep -il` over the
// same list files in the same run: 500 directories, 512 lines in each list, the text
// in none of them, so every file is read to its end. The two figures are meant to stay
// within 1.5x of each other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "commands/find.h"
#include "commands/list_search.h"
#include "list/line_store.h"
#include "platform/files_cache.h"
#include "platform/memory_console.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "support/board.h"

extern char** environ;

namespace {

using quaylot::testing::TestBoard;

constexpr int kDirectories = 500;
constexpr int kLines = 512;
constexpr const char* kAbsentText = "QZXJW";

// A list as the saver writes it: entries of 60 characters, with a header and a
// continuation line now and then at 79.
std::string ListText(int dir) {
  static const char* const kWords[] = {"utility", "archive",   "Game", "of",     "the",      "DOS",   "BBS", "door",
                                       "v2.1",    "shareware", "Text", "editor", "graphics", "modem", "fast"};
  std::string text;
  for (int n = 1; n <= kLines; ++n) {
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

// The board's directories sit under drive B:, which QUAYLOT_DRIVE_B maps to the board.
// Spelt on disk as QLT.DAT spells them (upper case), every path is found with one
// look-up; spelt in lower case, each component is matched without regard to case,
// which reads the directory that holds it.
struct Board {
  explicit Board(bool upper_case_names) {
    std::string config = "LISTFILE FILES.BBS\r\n";
    std::vector<std::string> dirs;
    for (int d = 1; d <= kDirectories; ++d) {
      const bool sale = d == kDirectories;
      const std::string name = sale ? "SALE" : "D" + std::to_string(d);
      config += std::string(sale ? "SALEDIR" : "SYSDIR") + " B:\\" + name + "\r\n";
      std::string on_disk = name;
      if (!upper_case_names) {
        for (char& c : on_disk) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      dirs.push_back(on_disk);
    }
    board.dir().Write("QLT.DAT", config);
    for (int d = 0; d < kDirectories; ++d) {
      const std::string list = ListText(d);
      bytes += list.size();
      const std::string relative = dirs[static_cast<std::size_t>(d)] + "/FILES.BBS";
      board.dir().Write(relative, list);
      files.push_back(board.Path(relative));
    }
  }
  TestBoard board;
  std::vector<std::string> files;
  std::size_t bytes = 0;
};

Board& TheBoard(bool upper_case_names) {
  static Board upper(true);
  static Board lower(false);
  // A real board's directories have stood still for long when Find runs over them; the
  // file services keep no names of a directory that changed a moment ago.
  static const bool settled = [] {
    std::this_thread::sleep_for(std::chrono::nanoseconds(quaylot::files_detail::kNameCacheSettle) +
                                std::chrono::milliseconds(200));
    return true;
  }();
  (void)settled;
  Board& board = upper_case_names ? upper : lower;
  // The process works in the board (for QLT.DAT) and drive B: is the board.
  if (chdir(board.board.Path().c_str()) != 0) std::abort();
  setenv("QUAYLOT_DRIVE_B", board.board.Path().c_str(), 1);
  return board;
}

// `LC_ALL=C grep -il` over the board's list files, in a child.
class Grep {
 public:
  explicit Grep(const Board& board) {
    args_ = {"grep", "-il", kAbsentText};
    args_.insert(args_.end(), board.files.begin(), board.files.end());
    for (std::string& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    env_text_ = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    for (std::string& entry : env_text_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
  }
  ~Grep() { posix_spawn_file_actions_destroy(&actions_); }
  Grep(const Grep&) = delete;
  Grep& operator=(const Grep&) = delete;

  // Empty when grep ran and found nothing, as it should; else what went wrong.
  std::string Run() {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &actions_, nullptr, argv_.data(), envp_.data()) != 0) return "grep did not start";
    int status = 0;
    waitpid(pid, &status, 0);
    // grep says 1 when no file matched.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return "grep found the text or failed";
    return "";
  }

 private:
  std::vector<std::string> args_, env_text_;
  std::vector<char*> argv_, envp_;
  posix_spawn_file_actions_t actions_;
};

// The best of a few grep runs, in seconds of wall-clock time.
double GrepSeconds(const Board& board) {
  Grep grep(board);
  double best = 1e9;
  for (int run = 0; run < 10; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!grep.Run().empty()) return 0;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_FindInDirectoriesTextAbsent(benchmark::State& state) {
  Board& board = TheBoard(state.range(0) == 1);
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  program.ListView.LineCount = 0;
  quaylot::ReadSettings(program);
  if (program.Fatal || program.ListView.LineCount != kDirectories) {
    state.SkipWithError("the board did not load");
    return;
  }
  program.MenuState = quaylot::Menu::kDirectories;
  quaylot::DrawDirectoryScreen(program);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    quaylot::ResetView(program);
    program.SearchText = kAbsentText;
    console.Key(27);  // Esc: the last text again
    quaylot::FindInDirectories(program);
    if (program.FindJump || program.ListView.Current != kDirectories) state.SkipWithError("unexpected hit");
  }
  const double find_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(state.iterations());
  // The figure to watch: Find's time over grep's on the same files (meant to stay below 1.5).
  if (const double grep_seconds = GrepSeconds(board); grep_seconds > 0) {
    state.counters["vs_grep"] = find_seconds / grep_seconds;
  }
  state.SetLabel(state.range(0) == 1 ? "names as QLT.DAT spells them" : "lower-case names on disk");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board.bytes));
}
BENCHMARK(BM_FindInDirectoriesTextAbsent)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GrepIgnoreCaseTextAbsent(benchmark::State& state) {
  Board& board = TheBoard(true);
  Grep grep(board);
  for (auto _ : state) {
    if (const std::string error = grep.Run(); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board.bytes));
}
// grep runs in a child: its time is wall-clock time.
BENCHMARK(BM_GrepIgnoreCaseTextAbsent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstMatchingLineOneList(benchmark::State& state) {
  const std::string list = ListText(7);
  for (auto _ : state) benchmark::DoNotOptimize(quaylot::FirstMatchingLine(list, kAbsentText));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_FirstMatchingLineOneList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
