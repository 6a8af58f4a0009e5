// SPDX-License-Identifier: MIT
// LoadList, as Enter on the directory menu runs it, over a directory of 2,500 to 100,000
// files of which a 512-line list names 500, side by side with the tight floor of the
// same work (area_floor.h). Each round loads with file services of its own, so that no
// names kept from an earlier round spare it the directory: the first opening of an area
// in a run of the program. The list spells the names in upper case; on disk they are in
// lower case, and at 20,000 files also as listed and in mixed case.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "area_floor.h"
#include "interleaved_rounds.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "name_spelling.h"
#include "console/memory_console.h"
#include "settled_board.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace {

using quaylot::bench::Spelling;
using Clock = std::chrono::steady_clock;

constexpr int kListed = 500;
constexpr int kLines = 512;
constexpr int kSizes[] = {2500, 5000, 10000, 20000, 40000, 100000};
constexpr int kSpelledSize = 20000;  // the size measured in every spelling

std::string ListedName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "FI%05d.ZIP", i);
  return name;
}

// Drive C: holds the area, spelt as the names in it are; QLT.DAT would call it C:\AREA.
struct Area {
  quaylot::testing::TempDir drive;
  std::string path;
  std::vector<std::string> listed_on_disk;  // the listed files by their names on disk

  Area(int files, Spelling spelling) {
    const std::string dir = quaylot::bench::SpeltOnDisk("AREA", spelling, 2);
    drive.MakeDir(dir);
    path = drive.Path(dir);
    for (int i = 0; i < files; ++i) {
      const std::string name = path + "/" + quaylot::bench::SpeltOnDisk(ListedName(i), spelling, i);
      const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, "data", 4) != 4) std::abort();
      close(fd);
    }
    std::string list;
    int lines = 0;
    const int step = files / kListed;
    for (int k = 0; k < kListed; ++k) {
      if (k % 50 == 0) {
        list += " --- a section header ---\r\n";
        ++lines;
      }
      listed_on_disk.push_back(quaylot::bench::SpeltOnDisk(ListedName(k * step), spelling, k * step));
      list += quaylot::PadRight(ListedName(k * step), 13) + "A file of the area, described\r\n";
      ++lines;
    }
    for (; lines < kLines; ++lines) list += "                             | more text\r\n";
    drive.Write(dir + "/FILES.BBS", list);
  }
};

std::map<std::pair<int, Spelling>, std::unique_ptr<Area>>& Areas() {
  static std::map<std::pair<int, Spelling>, std::unique_ptr<Area>> areas;
  return areas;
}

// Every area, made before the first benchmark, and left to settle.
void MakeAreas() {
  for (int files : kSizes) Areas()[{files, Spelling::kLower}] = std::make_unique<Area>(files, Spelling::kLower);
  for (Spelling spelling : {Spelling::kAsListed, Spelling::kMixed}) {
    Areas()[{kSpelledSize, spelling}] = std::make_unique<Area>(kSpelledSize, spelling);
  }
  quaylot::bench::WaitTillSettled();
}

void BM_LoadList(benchmark::State& state) {
  const auto spelling = static_cast<Spelling>(state.range(1));
  const Area& area = *Areas().at({static_cast<int>(state.range(0)), spelling});
  setenv("QUAYLOT_DRIVE_C", area.drive.Path().c_str(), 1);
  const std::string dir_line = quaylot::PadRight("C:\\AREA", 40);
  int found = 0;
  const auto load = [&] {
    quaylot::MemoryConsole console;
    quaylot::Program program(console);
    quaylot::AllocateLineStore(program);
    program.Settings.ListFileName = "FILES.BBS";
    quaylot::StoreLine(program, dir_line, 1);
    program.ListView.Current = 1;
    const Clock::time_point start = Clock::now();
    quaylot::LoadList(program);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!program.ListLoaded || program.ListView.LineCount != kLines) throw std::runtime_error("list not loaded");
    found = 0;
    for (int n = 1; n <= program.ListView.LineCount; ++n) found += program.EntryInfo.NoFile[n] == 0;
    if (found != kListed) throw std::runtime_error("listed files not found");
    return seconds;
  };
  const auto floor = [&] {
    const Clock::time_point start = Clock::now();
    quaylot::bench::OpenAreaFloor(area.path, "FILES.BBS", area.listed_on_disk);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  quaylot::bench::RoundSeconds seconds;
  if (!quaylot::bench::RunRounds(state, {load, floor}, seconds)) return;
  quaylot::bench::SetMedianMs(state, "load_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "floor_ms", seconds[1]);
  quaylot::bench::SetRatio(state, "ratio", quaylot::bench::RoundRatios(seconds, 0, 1));
  state.counters["found"] = found;
  state.SetLabel(quaylot::bench::SpellingLabel(spelling));
}

void Register() {
  auto* bench = benchmark::RegisterBenchmark("BM_LoadList", BM_LoadList);
  for (int files : kSizes) bench->Args({files, static_cast<int>(Spelling::kLower)});
  for (Spelling spelling : {Spelling::kAsListed, Spelling::kMixed}) bench->Args({kSpelledSize, static_cast<int>(spelling)});
  bench->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeAreas();
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
