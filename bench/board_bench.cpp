// SPDX-License-Identifier: MIT
// The board as a whole, through the real quaylot as a user runs it, round by round with
// its peers, with the names on disk spelt as QLT.DAT and the lists spell them (upper
// case), in lower case and mixed:
// - `quaylot check` on 500 areas of 512-line lists with 20,000 files, 2% of them copies
//   of a file in another area, against the two halves of its work done by others on the
//   same tree: `jdupes -r` for the duplicates and a bare walk (readdir and stat of every
//   file) for the rest;
// - `quaylot import` of 100 ZIP uploads with FILE_ID.DIZ files, against one `unzip -p`
//   printing those 100 descriptions.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "interleaved_rounds.h"
#include "name_spelling.h"
#include "settled_board.h"
#include "support/archives.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using quaylot::bench::Spelling;
using quaylot::bench::SpeltOnDisk;
using quaylot::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kAreas = 500;
constexpr int kLines = 512;
constexpr int kFiles = 20000;
constexpr int kCopyEvery = 50;  // 2% of the files copy a file of an earlier area
constexpr int kUploads = 100;
constexpr int kRounds = 7;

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
  explicit CheckBoard(Spelling spelling) {
    std::mt19937 random(42);
    std::string config = "LISTFILE FILES.BBS\r\n";
    std::vector<int> files_in(kAreas);
    int total = 0;
    for (int a = 0; a < kAreas; ++a) total += files_in[static_cast<std::size_t>(a)] = 30 + a % 21;
    for (int a = kAreas - 1; total < kFiles; a = (a + kAreas - 1) % kAreas, ++total) ++files_in[static_cast<std::size_t>(a)];
    std::string previous_file;
    int number = 0;
    for (int a = 0; a < kAreas; ++a) {
      char listed_dir[16];
      std::snprintf(listed_dir, sizeof listed_dir, "A%03d", a);
      config += std::string(a == kAreas - 1 ? "SALEDIR" : "SYSDIR") + " B:\\" + listed_dir + "\r\n";
      const std::string dir = SpeltOnDisk(listed_dir, spelling, a);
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
        board.Write(dir + "/" + SpeltOnDisk(name, spelling, number), bytes);
        if (f == 0) previous_file = bytes;
        list += Padded(Padded(name, 13) + "An upload of area " + std::to_string(a), 60) + "\r\n";
        ++lines;
        for (int c = 0; c < continuation; ++c, ++lines) {
          list += Padded("             | line " + std::to_string(c + 2) + " of its description", 79) + "\r\n";
        }
      }
      for (; lines < kLines; ++lines) list += Padded("-------------------------------", 79) + "\r\n";
      board.Write(dir + "/FILES.BBS", list);
      dirs.push_back(board.Path(dir));
    }
    board.Write("QLT.DAT", config);
  }
  TempDir board;
  std::vector<std::string> dirs;
};

// `count` boards of each spelling, made when first asked for and left to settle.
template <typename BoardType>
const std::vector<std::unique_ptr<BoardType>>& BoardsOf(Spelling spelling, std::size_t count = 1) {
  static std::map<Spelling, std::vector<std::unique_ptr<BoardType>>> boards;
  auto& made = boards[spelling];
  if (made.empty()) {
    while (made.size() < count) made.push_back(std::make_unique<BoardType>(spelling));
    quaylot::bench::WaitTillSettled();
  }
  return made;
}

// The seconds `work` takes; throws when it fails.
template <typename Work>
double Timed(Work work, const char* what) {
  const auto start = Clock::now();
  if (!work()) throw std::runtime_error(std::string(what) + " failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What no check can do without: read every directory and stat every file in it.
bool BareWalk(const CheckBoard& board) {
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
}

// The check, the walk and jdupes in turn; the check against the sum of the other two,
// round by round.
void BM_QuaylotCheck(benchmark::State& state) {
  const auto spelling = static_cast<Spelling>(state.range(0));
  const CheckBoard& board = *BoardsOf<CheckBoard>(spelling).front();
  quaylot::bench::RoundSeconds seconds;
  const bool ran = quaylot::bench::RunRounds(
      state,
      {// Exit code 1: the copies were found.
       [&] {
         return Timed([&] { return Spawn({QUAYLOT_BINARY, "check"}, board.board.Path(), QuaylotEnv(board.board), {1}); },
                      "quaylot check");
       },
       [&] { return Timed([&] { return BareWalk(board); }, "the bare walk"); },
       [&] {
         return Timed([&] { return Spawn({"jdupes", "-q", "-r", board.board.Path()}, "/", {"PATH=/usr/bin:/bin"}); },
                      "jdupes");
       }},
      seconds);
  if (!ran) return;
  std::vector<double> peers, ratios;
  for (std::size_t round = 0; round < seconds[0].size(); ++round) {
    peers.push_back(seconds[1][round] + seconds[2][round]);
    ratios.push_back(seconds[0][round] / peers.back());
  }
  quaylot::bench::SetMedianMs(state, "check_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "walk_ms", seconds[1]);
  quaylot::bench::SetMedianMs(state, "jdupes_ms", seconds[2]);
  quaylot::bench::SetMedianMs(state, "walk_jdupes_ms", peers);
  quaylot::bench::SetRatio(state, "ratio", ratios);
  state.SetLabel(quaylot::bench::SpellingLabel(spelling));
}
BENCHMARK(BM_QuaylotCheck)
    ->Apply(quaylot::bench::EverySpelling)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRounds);

// One area with 100 ZIP uploads (a program and a five-line FILE_ID.DIZ each) and a list
// that names none of them yet.
struct UploadBoard {
  explicit UploadBoard(Spelling spelling) : area(SpeltOnDisk("UP", spelling, 2)) {
    std::mt19937 random(7);
    board.Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR B:\\UP\r\nSALEDIR B:\\SALE\r\n");
    board.MakeDir("SALE");
    board.Write(area + "/FILES.BBS", list);
    for (int u = 0; u < kUploads; ++u) {
      char name[32];
      std::snprintf(name, sizeof name, "UPL%05d.ZIP", u);
      std::string program(20000, '\0');
      for (char& c : program) c = static_cast<char>(random() % 64);
      std::string diz;
      for (int line = 1; line <= 5; ++line) diz += "Upload " + std::to_string(u) + ", line " + std::to_string(line) + "\r\n";
      board.Write(area + "/" + SpeltOnDisk(name, spelling, u),
                  quaylot::testing::MakeArchive({{"PROGRAM.EXE", program}, {"FILE_ID.DIZ", diz}}));
    }
  }
  const std::string area;  // as spelt on disk
  TempDir board;
  const std::string list = " Uploads\r\n";
};

// The import, and one unzip printing every upload's FILE_ID.DIZ, in turn. Each round
// has an area of its own that no import has changed, and that has stood still since the
// uploads came.
void BM_QuaylotImport(benchmark::State& state) {
  const auto spelling = static_cast<Spelling>(state.range(0));
  const auto& boards = BoardsOf<UploadBoard>(spelling, kRounds);
  std::size_t round = 0;
  quaylot::bench::RoundSeconds seconds;
  const bool ran = quaylot::bench::RunRounds(
      state,
      {[&] {
         const UploadBoard& board = *boards.at(round);
         const double took = Timed(
             [&] { return Spawn({QUAYLOT_BINARY, "import", "UP"}, board.board.Path(), QuaylotEnv(board.board)); },
             "quaylot import");
         if (board.board.Read(board.area + "/FILES.BBS").size() < 100u * 5 * 60) {
           throw std::runtime_error("the descriptions did not arrive");
         }
         return took;
       },
       [&] {
         const UploadBoard& board = *boards.at(round);
         return Timed(
             [&] {
               return Spawn({"unzip", "-p", "*.[Zz][Ii][Pp]", "FILE_ID.DIZ"}, board.board.Path(board.area),
                            {"PATH=/usr/bin:/bin"});
             },
             "unzip -p");
       }},
      seconds, [&](std::size_t this_round) { round = this_round; });
  if (!ran) return;
  quaylot::bench::SetMedianMs(state, "import_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "unzip_ms", seconds[1]);
  quaylot::bench::SetRatio(state, "ratio", quaylot::bench::RoundRatios(seconds, 0, 1));
  state.SetLabel(quaylot::bench::SpellingLabel(spelling));
}
BENCHMARK(BM_QuaylotImport)
    ->Apply(quaylot::bench::EverySpelling)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRounds);

}  // namespace

BENCHMARK_MAIN();
