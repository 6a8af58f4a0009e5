// SPDX-License-Identifier: MIT
// The board commands of cron jobs, through the real quaylot as a user runs them, on a
// board of 500 areas with 20,000 files and lists of 470 lines:
// - `quaylot import --quiet` over every area, where 50 areas have two new uploads each,
//   against the least that any import of every area must do: read every directory and
//   every list file (no stat, no archive looked into);
// - `quaylot prune --missing --quiet` over every area, where nothing is missing (the
//   common night) and where 100 lists name a file that is gone (each then written and
//   flushed), against a walk of the same board (readdir and stat of every file), and
//   against the same floor.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using quaylot::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kAreas = 500;
constexpr int kFilesPerArea = 40;
constexpr int kListLines = 470;  // room left for the uploads: a list past 512 lines is refused
constexpr int kUploadEvery = 10;  // every 10th area gets two uploads
constexpr int kGoneEvery = 5;     // every 5th area's list names a file that is gone

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string AreaName(int a) {
  char name[16];
  std::snprintf(name, sizeof name, "A%03d", a);
  return name;
}

// Runs quaylot in `dir` with its output thrown away; true when it ended with 0.
bool RunQuaylot(const std::vector<std::string>& args, const TempDir& board) {
  std::vector<std::string> all = {QUAYLOT_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "QUAYLOT_DRIVE_B=" + board.Path(),
                                  "XDG_CONFIG_HOME=" + board.Path("config"), "XDG_STATE_HOME=" + board.Path("state")};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, board.Path().c_str());
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The board, and the lists as they stand before a run, to lay them back between runs.
struct Board {
  Board() {
    std::mt19937 random(23);
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (int a = 0; a < kAreas; ++a) {
      const std::string dir = AreaName(a);
      config += std::string(a == kAreas - 1 ? "SALEDIR" : "SYSDIR") + " B:\\" + dir + "\r\n";
      std::string list = Padded(" ---- Area " + std::to_string(a) + " ----", 79) + "\r\n";
      int lines = 1;
      for (int f = 0; f < kFilesPerArea; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "F%03d%03d.ZIP", a, f);
        board.Write(dir + "/" + name, std::string(100 + random() % 1900, 'b'));
        list += Padded(Padded(name, 13) + "An upload of area " + std::to_string(a), 60) + "\r\n";
        list += Padded("             | the second line of its description", 79) + "\r\n";
        lines += 2;
      }
      if (a % kGoneEvery == 0) {
        list += Padded(Padded("GONE.ZIP", 13) + "A file that is gone", 60) + "\r\n";
        list += Padded("             | and its second line", 79) + "\r\n";
        lines += 2;
      }
      for (; lines < kListLines; ++lines) list += Padded("-------------------------------", 79) + "\r\n";
      board.Write(dir + "/FILES.BBS", list);
      lists.push_back(list);
      dirs.push_back(board.Path(dir));
      if (a % kUploadEvery == 0 && a != kAreas - 1) {
        // Sizes no other file has: no content to compare.
        for (int u = 0; u < 2; ++u) {
          board.Write(dir + "/NEW" + std::to_string(u) + ".TXT", std::string(5000 + 2 * a + u, 'n'));
        }
      }
    }
    board.Write("QLT.DAT", config);
  }
  void LayListsBack() const {
    for (int a = 0; a < kAreas; ++a) board.Write(AreaName(a) + "/FILES.BBS", lists[static_cast<std::size_t>(a)]);
  }
  TempDir board;
  std::vector<std::string> lists;
  std::vector<std::string> dirs;
};

Board& TheBoard() {
  static Board board;
  return board;
}

// Each run timed alone, with the lists laid back before it.
template <typename Work>
void TimeRuns(benchmark::State& state, bool lay_back, Work work) {
  Board& board = TheBoard();
  for (auto _ : state) {
    if (lay_back) board.LayListsBack();
    const auto start = Clock::now();
    if (!work(board)) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_QuaylotImportEveryArea(benchmark::State& state) {
  TimeRuns(state, true, [](Board& board) {
    if (!RunQuaylot({"import", "--quiet"}, board.board)) return false;
    // The uploads arrived.
    return board.board.Read(AreaName(0) + "/FILES.BBS").find("NEW1.TXT") != std::string::npos;
  });
}
BENCHMARK(BM_QuaylotImportEveryArea)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_QuaylotPruneMissing(benchmark::State& state) {
  TimeRuns(state, true, [](Board& board) {
    if (!RunQuaylot({"prune", "--missing", "--quiet"}, board.board)) return false;
    return board.board.Read(AreaName(0) + "/FILES.BBS").find("GONE.ZIP") == std::string::npos;
  });
}
BENCHMARK(BM_QuaylotPruneMissing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The common night: nothing is missing, so nothing is written.
void BM_QuaylotPruneNothingMissing(benchmark::State& state) {
  Board& board = TheBoard();
  board.LayListsBack();
  if (!RunQuaylot({"prune", "--missing", "--quiet"}, board.board)) {
    state.SkipWithError("the first prune failed");
    return;
  }
  TimeRuns(state, false, [](Board& pruned) { return RunQuaylot({"prune", "--missing", "--quiet"}, pruned.board); });
}
BENCHMARK(BM_QuaylotPruneNothingMissing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A walk of the board: readdir and stat of every file.
void BM_WalkWithStat(benchmark::State& state) {
  TimeRuns(state, false, [](Board& board) {
    std::size_t files = 0;
    for (const std::string& dir : board.dirs) {
      DIR* stream = opendir(dir.c_str());
      if (stream == nullptr) return false;
      while (const dirent* entry = readdir(stream)) {
        struct stat st;
        if (entry->d_name[0] != '.' && fstatat(dirfd(stream), entry->d_name, &st, 0) == 0) ++files;
      }
      closedir(stream);
    }
    return files >= static_cast<std::size_t>(kAreas * (kFilesPerArea + 1));
  });
}
BENCHMARK(BM_WalkWithStat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What no command over every area can do without: read each directory's names and
// each list file.
void BM_DirectoriesAndListsFloor(benchmark::State& state) {
  TimeRuns(state, false, [](Board& board) {
    std::size_t bytes = 0;
    std::vector<char> buffer(64 * 1024);
    for (const std::string& dir : board.dirs) {
      DIR* stream = opendir(dir.c_str());
      if (stream == nullptr) return false;
      while (readdir(stream) != nullptr) {
      }
      closedir(stream);
      const int fd = open((dir + "/FILES.BBS").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::size_t>(n);
      close(fd);
    }
    return bytes > 0;
  });
}
BENCHMARK(BM_DirectoriesAndListsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
