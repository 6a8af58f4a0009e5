// SPDX-License-Identifier: MIT
// Enter on the directory menu through the real quaylot in a pseudo-terminal, from the
// key to the last byte of the file menu's screen, over an area of 2,500, 20,000 and
// 100,000 files that a 512-line list names 500 of, with the names on disk as the list
// spells them (upper case) and in lower case. Each round starts the program afresh and
// opens the area once (the first opening of a run: no names kept from before), next to
// the tight floor of the same work (area_floor.h) and a key's round trip through the
// same kind of terminal to a program that answers at once (the harness, taken from the
// figure).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "area_floor.h"
#include "interleaved_rounds.h"
#include "name_spelling.h"
#include "settled_board.h"
#include "support/pty_child.h"
#include "support/temp_dir.h"
#include "text/text.h"

#ifndef QUAYLOT_BINARY
#define QUAYLOT_BINARY ""
#define BARE_TERMINAL_PROGRAM ""
#endif

namespace {

using quaylot::bench::Spelling;
using quaylot::testing::PtyChild;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSizes[] = {2500, 20000, 100000};
constexpr int kListed = 500;
constexpr int kListLines = 512;
constexpr int kRounds = 15;
// A text of the file menu's screen that the directory menu lacks, sent whole (the
// terminal's repeat sequence would cut a text with a run of one character).
constexpr const char* kFileMenuText = "Dir. Size:";

std::string ListedName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "FI%06d.ZIP", i);
  return name;
}

std::string AreaName(int files) { return "AREA" + std::to_string(files); }

// Two drives C: side by side, one spelt as the lists spell the names and one in lower
// case, whose files are hard links to the same inodes; a QLT.DAT for each size naming
// C:\AREA<size> and C:\SALE.
class EnterBoard {
 public:
  EnterBoard() {
    for (Spelling spelling : {Spelling::kAsListed, Spelling::kLower}) {
      dir_.MakeDir(Drive(spelling) + "/" + quaylot::bench::SpeltOnDisk("SALE", spelling, 0));
      dir_.Write(Drive(spelling) + "/" + quaylot::bench::SpeltOnDisk("SALE", spelling, 0) + "/FILES.BBS", " SALE\r\n");
    }
    for (int files : kSizes) {
      for (Spelling spelling : {Spelling::kAsListed, Spelling::kLower}) dir_.MakeDir(AreaFolder(files, spelling));
      for (int i = 0; i < files; ++i) {
        const std::string upper = AreaPath(files, Spelling::kAsListed, ListedName(i));
        const int fd = open(upper.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "data", 4) != 4) std::abort();
        close(fd);
        const std::string lower = AreaPath(files, Spelling::kLower, quaylot::bench::SpeltOnDisk(ListedName(i), Spelling::kLower, i));
        if (link(upper.c_str(), lower.c_str()) != 0) std::abort();
      }
      std::string list;
      for (int k = 0, lines = 0; lines < kListLines; ++lines) {
        if (lines % 50 == 0 || k == kListed) {
          list += " --- a section of the area ---\r\n";
          continue;
        }
        list += quaylot::PadRight(ListedName(k++ * (files / kListed)), 13) + "A file of the area, described\r\n";
      }
      for (Spelling spelling : {Spelling::kAsListed, Spelling::kLower}) {
        dir_.Write(AreaFolder(files, spelling) + "/FILES.BBS", list);
      }
      dir_.Write("config" + std::to_string(files) + "/QLT.DAT",
                 "LISTFILE FILES.BBS\r\nSYSDIR C:\\" + AreaName(files) + "\r\nSALEDIR C:\\SALE\r\n");
    }
    dir_.MakeDir("home");
    quaylot::bench::WaitTillSettled();
  }

  // The area's folder, or `name` in it.
  std::string AreaPath(int files, Spelling spelling, const std::string& name) const {
    const std::string area = dir_.Path(AreaFolder(files, spelling));
    return name.empty() ? area : area + "/" + name;
  }
  // The listed files by their names on disk.
  std::vector<std::string> ListedOnDisk(int files, Spelling spelling) const {
    std::vector<std::string> names;
    for (int k = 0; k < kListed; ++k) {
      names.push_back(quaylot::bench::SpeltOnDisk(ListedName(k * (files / kListed)), spelling, k * (files / kListed)));
    }
    return names;
  }
  std::string ConfigFolder(int files) const { return dir_.Path("config" + std::to_string(files)); }
  std::vector<std::string> Environment(Spelling spelling) const {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + dir_.Path(Drive(spelling)),
                                    "HOME=" + dir_.Path("home"), "XDG_CONFIG_HOME=" + dir_.Path("home/config"),
                                    "XDG_STATE_HOME=" + dir_.Path("home/state")};
    for (const char* name : {"PATH", "TERMINFO", "TERMINFO_DIRS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
  }

 private:
  static std::string Drive(Spelling spelling) { return spelling == Spelling::kLower ? "lower" : "upper"; }
  static std::string AreaFolder(int files, Spelling spelling) {
    return Drive(spelling) + "/" + quaylot::bench::SpeltOnDisk(AreaName(files), spelling, 0);
  }
  quaylot::testing::TempDir dir_;
};

EnterBoard& TheBoard() {
  static EnterBoard board;
  return board;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Starts quaylot on the board and times Enter on its one area, to the last byte of the
// file menu; quits with Esc, Esc.
double EnterThroughTheBinary(const EnterBoard& board, int files, Spelling spelling) {
  PtyChild child({QUAYLOT_BINARY}, board.ConfigFolder(files), board.Environment(spelling));
  if (!child.ReadBurst("ACTIVE Directories").complete) throw std::runtime_error("quaylot showed no directory menu");
  const Clock::time_point sent = Clock::now();
  child.Send("\r");
  const PtyChild::Burst opened = child.ReadBurst(kFileMenuText);
  if (!opened.complete) throw std::runtime_error("the area did not open");
  child.Send("\x1b");
  if (!child.ReadBurst("ACTIVE Directories").complete) throw std::runtime_error("quaylot did not leave the area");
  child.Send("\x1b");
  if (child.Finish() != 0) throw std::runtime_error("quaylot did not end with exit code 0");
  return Seconds(opened.last - sent);
}

// A key's round trip through the terminal to the bare program: the median of a few.
double KeyRoundTrip(PtyChild& bare) {
  std::vector<double> trips;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point sent = Clock::now();
    bare.Send("x");
    const PtyChild::Burst echo = bare.ReadBurst("x", milliseconds(1));
    if (!echo.complete) throw std::runtime_error("the bare program did not answer");
    trips.push_back(Seconds(echo.last - sent));
  }
  return quaylot::bench::Median(trips);
}

void BM_EnterThroughTheBinary(benchmark::State& state) {
  if (*QUAYLOT_BINARY == '\0') {
    state.SkipWithError("this build has no quaylot program");
    return;
  }
  const int files = static_cast<int>(state.range(0));
  const auto spelling = static_cast<Spelling>(state.range(1));
  const EnterBoard& board = TheBoard();
  const std::string area = board.AreaPath(files, spelling, "");
  const std::vector<std::string> listed = board.ListedOnDisk(files, spelling);
  PtyChild bare({BARE_TERMINAL_PROGRAM}, board.ConfigFolder(files), board.Environment(spelling));
  if (!bare.ReadBurst("READY").complete) {
    state.SkipWithError("the bare program did not start");
    return;
  }
  quaylot::bench::RoundSeconds seconds;
  const bool ran = quaylot::bench::RunRounds(
      state,
      {[&] { return EnterThroughTheBinary(board, files, spelling); },
       [&] {
         const Clock::time_point start = Clock::now();
         quaylot::bench::OpenAreaFloor(area, "FILES.BBS", listed);
         return Seconds(Clock::now() - start);
       },
       [&] { return KeyRoundTrip(bare); }},
      seconds);
  bare.Send("q");
  bare.Finish();
  if (!ran) return;
  std::vector<double> net, ratios;
  for (std::size_t round = 0; round < seconds[0].size(); ++round) {
    net.push_back(seconds[0][round] - seconds[2][round]);
    ratios.push_back(net.back() / seconds[1][round]);
  }
  quaylot::bench::SetMedianMs(state, "enter_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "harness_ms", seconds[2]);
  quaylot::bench::SetMedianMs(state, "enter_net_ms", net);
  quaylot::bench::SetMedianMs(state, "floor_ms", seconds[1]);
  quaylot::bench::SetRatio(state, "ratio", ratios);
  state.SetLabel(quaylot::bench::SpellingLabel(spelling));
}
BENCHMARK(BM_EnterThroughTheBinary)
    ->ArgsProduct({{2500, 20000, 100000}, {static_cast<int>(Spelling::kLower), static_cast<int>(Spelling::kAsListed)}})
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
