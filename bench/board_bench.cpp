// SPDX-License-Identifier: MIT
// The board as a whole, through the real quaylot as a user runs it:
// - `quaylot check` on 500 areas of 512-line lists with 20,000 files, 2% of them copies
//   of a file in another area, against the two halves of its work done by others on the
//   same tree: `jdupes -r` for the duplicates and a bare walk (readdir and stat of every
//   file) for the rest; the check is meant to stay within 1.5x their sum.
// - `quaylot import` of 100 ZIP uploads with FILE_ID.DIZ files, against `unzip -p`
//   printing those 100 descriptions; meant to stay within 2x.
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

#include "support/archives.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using quaylot::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kAreas = 500;
constexpr int kLines = 512;
constexpr int kFiles = 20000;
constexpr int kCopyEvery = 50;  // 2% of the files copy a file of an earlier area
constexpr int kUploads = 100;

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Runs a program in `dir` with its output thrown away; false when it did not start or
// ended with a code other than those allowed.
bool Spawn(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env,
           std::initializer_list<int> allowed = {0}) {
  std::vector<char*> argv, envp;
  std::vector<std::string> args_copy = args, env_copy = env;
  for (std::string& arg : args_copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return false;
  for (int code : allowed) {
    if (WEXITSTATUS(status) == code) return true;
  }
  return false;
}

std::vector<std::string> QuaylotEnv(const TempDir& board) {
  return {"PATH=/usr/bin:/bin", "LC_ALL=C", "QUAYLOT_DRIVE_B=" + board.Path(), "XDG_CONFIG_HOME=" + board.Path("config")};
}

// 500 areas under drive B:, each with 30 to 50 files listed with continuation lines and
// its list filled with separators to 512 lines; every 50th file is a copy of a file of
// the area before.
struct CheckBoard {
  CheckBoard() {
    std::mt19937 random(42);
    std::string config = "LISTFILE FILES.BBS\r\n";
    std::vector<int> files_in(kAreas);
    int total = 0;
    for (int a = 0; a < kAreas; ++a) total += files_in[static_cast<std::size_t>(a)] = 30 + a % 21;
    for (int a = kAreas - 1; total < kFiles; a = (a + kAreas - 1) % kAreas, ++total) ++files_in[static_cast<std::size_t>(a)];
    std::string previous_file;
    int number = 0;
    for (int a = 0; a < kAreas; ++a) {
      char dir[16];
      std::snprintf(dir, sizeof dir, "A%03d", a);
      config += std::string(a == kAreas - 1 ? "SALEDIR" : "SYSDIR") + " B:\\" + dir + "\r\n";
      const int files = files_in[static_cast<std::size_t>(a)];
      const int continuation = std::min(11, (kLines - 1 - files) / files);
      std::string list = Padded(" ---- Area " + std::to_string(a) + " ----", 79) + "\r\n";
      int lines = 1;
      for (int f = 0; f < files; ++f, ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "F%03d%03d.ZIP", a % 1000, f % 1000);
        std::string bytes;
        if (number % kCopyEvery == kCopyEvery - 1 && !previous_file.empty()) {
          bytes = previous_file;
        } else {
          bytes.resize(1024 + random() % 11264);
          for (char& c : bytes) c = static_cast<char>(random());
        }
        board.Write(std::string(dir) + "/" + name, bytes);
        if (f == 0) previous_file = bytes;
        list += Padded(Padded(name, 13) + "An upload of area " + std::to_string(a), 60) + "\r\n";
        ++lines;
        for (int c = 0; c < continuation; ++c, ++lines) {
          list += Padded("             | line " + std::to_string(c + 2) + " of its description", 79) + "\r\n";
        }
      }
      for (; lines < kLines; ++lines) list += Padded("-------------------------------", 79) + "\r\n";
      board.Write(std::string(dir) + "/FILES.BBS", list);
      dirs.push_back(board.Path(dir));
    }
    board.Write("QLT.DAT", config);
  }
  TempDir board;
  std::vector<std::string> dirs;
};

CheckBoard& TheCheckBoard() {
  static CheckBoard board;
  return board;
}

template <typename Work>
void TimeEach(benchmark::State& state, Work work) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!work()) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_QuaylotCheck(benchmark::State& state) {
  CheckBoard& board = TheCheckBoard();
  // Exit code 1: the copies were found.
  TimeEach(state, [&] { return Spawn({QUAYLOT_BINARY, "check"}, board.board.Path(), QuaylotEnv(board.board), {1}); });
}
BENCHMARK(BM_QuaylotCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_JdupesRecursive(benchmark::State& state) {
  CheckBoard& board = TheCheckBoard();
  TimeEach(state, [&] { return Spawn({"jdupes", "-q", "-r", board.board.Path()}, "/", {"PATH=/usr/bin:/bin"}); });
}
BENCHMARK(BM_JdupesRecursive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What no check can do without: read every directory and stat every file in it.
void BM_BareWalk(benchmark::State& state) {
  CheckBoard& board = TheCheckBoard();
  TimeEach(state, [&] {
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
    return files == kFiles + kAreas;
  });
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One area with 100 ZIP uploads (a program and a five-line FILE_ID.DIZ each) and a list
// that names none of them yet.
struct UploadBoard {
  UploadBoard() {
    std::mt19937 random(7);
    board.Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR B:\\UP\r\nSALEDIR B:\\SALE\r\n");
    board.MakeDir("SALE");
    board.Write("UP/FILES.BBS", list);
    for (int u = 0; u < kUploads; ++u) {
      char name[32];
      std::snprintf(name, sizeof name, "UPL%05d.ZIP", u);
      std::string program(20000, '\0');
      for (char& c : program) c = static_cast<char>(random() % 64);
      std::string diz;
      for (int line = 1; line <= 5; ++line) diz += "Upload " + std::to_string(u) + ", line " + std::to_string(line) + "\r\n";
      board.Write(std::string("UP/") + name, quaylot::testing::MakeArchive({{"PROGRAM.EXE", program}, {"FILE_ID.DIZ", diz}}));
      zips.push_back(name);
    }
  }
  TempDir board;
  const std::string list = " Uploads\r\n";
  std::vector<std::string> zips;
};

UploadBoard& TheUploadBoard() {
  static UploadBoard board;
  return board;
}

void BM_QuaylotImport(benchmark::State& state) {
  UploadBoard& board = TheUploadBoard();
  for (auto _ : state) {
    board.board.Write("UP/FILES.BBS", board.list);  // the uploads unlisted again
    const auto start = Clock::now();
    if (!Spawn({QUAYLOT_BINARY, "import", "UP"}, board.board.Path(), QuaylotEnv(board.board))) {
      state.SkipWithError("quaylot import failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (board.board.Read("UP/FILES.BBS").size() < 100u * 5 * 60) state.SkipWithError("the descriptions did not arrive");
  }
}
BENCHMARK(BM_QuaylotImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_UnzipPrintsDiz(benchmark::State& state) {
  UploadBoard& board = TheUploadBoard();
  TimeEach(state, [&] {
    for (const std::string& zip : board.zips) {
      if (!Spawn({"unzip", "-p", zip, "FILE_ID.DIZ"}, board.board.Path("UP"), {"PATH=/usr/bin:/bin"})) return false;
    }
    return true;
  });
}
BENCHMARK(BM_UnzipPrintsDiz)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
