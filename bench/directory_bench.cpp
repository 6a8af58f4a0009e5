// SPDX-License-Identifier: MIT
// Opening a directory of 100,000 files as Enter on the directory menu does, matching a
// list against a large directory, and reading many list files: the file services
// against the least the system calls themselves cost, and the memory the real program
// holds at its peak while it opens the large directory.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "area_floor.h"
#include "interleaved_rounds.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/files.h"
#include "console/memory_console.h"
#include "settled_board.h"
#include "state/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "text/text.h"

// Without the quaylot program in this build the peak of the real program is not measured.
#ifndef QUAYLOT_BINARY
#define QUAYLOT_BINARY ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;
constexpr int kListed = 500;
constexpr int kListLines = 512;

// A directory of 20,000 files, and a list of 512 names: 500 of them on disk in lower
// case, listed in upper case, and 12 absent.
struct Area {
  std::string dir;
  std::vector<std::string> listed;
  std::vector<std::string> on_disk;

  Area() {
    std::string pattern = (fs::temp_directory_path() / "quaylot-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%05d.zip", i);
      const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || write(fd, name, 8) != 8) std::abort();
      close(fd);
      if (i % (kFiles / kListed) == 0 && static_cast<int>(listed.size()) < kListed) {
        on_disk.push_back(name);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        listed.push_back(upper);
      }
    }
    while (static_cast<int>(listed.size()) < kListLines) listed.push_back("ABSENT" + std::to_string(listed.size()));
  }
  ~Area() {
    std::error_code error;
    fs::remove_all(dir, error);
  }
};

Area& TheArea() {
  static Area area;
  return area;
}

void BM_DirectoryTableMatch(benchmark::State& state) {
  Area& area = TheArea();
  quaylot::FileServices files;
  for (auto _ : state) {
    quaylot::DirectoryTable table;
    if (table.Read(files, area.dir) != quaylot::dos::kOk) state.SkipWithError("read failed");
    int found = 0;
    for (const std::string& name : area.listed) found += table.Find(name).has_value();
    if (found != kListed) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DirectoryTableMatch)->Unit(benchmark::kMillisecond);

// The floor: one pass over the directory, keeping nothing, and one stat per found
// file by the name it has on disk.
void BM_ReaddirAndStatFloor(benchmark::State& state) {
  Area& area = TheArea();
  for (auto _ : state) quaylot::bench::OpenAreaFloor(area.dir, "", area.on_disk);
}
BENCHMARK(BM_ReaddirAndStatFloor)->Unit(benchmark::kMillisecond);

// 500 list files of 512 lines, read line by line.
struct Lists {
  std::string dir;
  std::vector<std::string> names;
  Lists() {
    std::string pattern = (fs::temp_directory_path() / "quaylot-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    std::string text;
    for (int line = 0; line < kListLines; ++line) {
      char buffer[128];
      std::snprintf(buffer, sizeof buffer, "FILE%04d.ZIP  %-45s\r\n", line, "A description of a file on the board");
      text += buffer;
    }
    for (int i = 0; i < kListed; ++i) {
      names.push_back("list" + std::to_string(i) + ".txt");
      const int fd = open((dir + "/" + names.back()).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
      close(fd);
    }
  }
  ~Lists() {
    std::error_code error;
    fs::remove_all(dir, error);
  }
};

Lists& TheLists() {
  static Lists lists;
  return lists;
}

void BM_TextReaderAllLists(benchmark::State& state) {
  Lists& lists = TheLists();
  quaylot::FileServices files;
  std::string line;
  for (auto _ : state) {
    std::size_t count = 0;
    for (const std::string& name : lists.names) {
      quaylot::TextReader reader;
      if (reader.Open(files, quaylot::FilePath::Entry(lists.dir, name)) != quaylot::dos::kOk) state.SkipWithError("open");
      do {
        reader.ReadLine(line, 127);
        ++count;
      } while (!reader.Eof());
    }
    if (count != static_cast<std::size_t>(kListed) * kListLines) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_TextReaderAllLists)->Unit(benchmark::kMillisecond);

// The floor: open and read every list file whole.
void BM_ReadAllListsFloor(benchmark::State& state) {
  Lists& lists = TheLists();
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& name : lists.names) {
      const int fd = open((lists.dir + "/" + name).c_str(), O_RDONLY);
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::size_t>(n);
      close(fd);
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadAllListsFloor)->Unit(benchmark::kMillisecond);

// ---- A directory of 100,000 files opened from the directory menu.

constexpr int kLargeFiles = 100000;

// fi000000.zip to fi099999.zip: twelve characters, the most a list's name field holds.
std::string LargeName(int i) { return "fi" + std::to_string(1'000'000 + i).substr(1) + ".zip"; }

// Drive C: holds one area of 100,000 files in lower case and a SALE directory. The
// area's list, 512 lines naming 500 of its files in upper case, is there twice: as
// FILES.BBS, spelt as the configuration names it, and as area.lst, which the
// configuration calls AREA.LST, so that the list itself is found without regard to case.
// Each configuration sits in a folder of its own: exact/QLT.DAT and caseless/QLT.DAT.
struct LargeBoard {
  quaylot::testing::TempDir dir;
  std::vector<std::string> found_on_disk;

  LargeBoard() {
    dir.MakeDir("c/area");
    for (int i = 0; i < kLargeFiles; ++i) {
      const int fd = open(dir.Path("c/area/" + LargeName(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, "data", 4) != 4) std::abort();
      close(fd);
    }
    std::string list;
    for (int k = 0, lines = 0; lines < kListLines; ++lines) {
      if (lines % 50 == 0 || k == kListed) {
        list += " --- a section of the area ---\r\n";
        continue;
      }
      const std::string name = LargeName(k++ * (kLargeFiles / kListed));
      found_on_disk.push_back(name);
      list += quaylot::PadRight(quaylot::UpperCase(name), 13) + "A file of the area, described\r\n";
    }
    dir.Write("c/area/FILES.BBS", list);
    dir.Write("c/area/area.lst", list);
    dir.Write("c/sale/FILES.BBS", " \r\n");
    for (const char* list_name : {"FILES.BBS", "AREA.LST"}) {
      const std::string folder = std::string(list_name) == "FILES.BBS" ? "exact" : "caseless";
      dir.Write(folder + "/QLT.DAT", std::string("LISTFILE ") + list_name + "\r\nSYSDIR C:\\AREA\r\nSALEDIR C:\\SALE\r\n");
    }
    quaylot::bench::WaitTillSettled();
  }
  std::string DriveC() const { return dir.Path("c"); }
};

LargeBoard& TheLargeBoard() {
  static LargeBoard board;
  return board;
}

const char* LargeListName(const benchmark::State& state) { return state.range(0) == 0 ? "FILES.BBS" : "AREA.LST"; }

using quaylot::bench::Median;

// LoadList as Enter on the directory menu runs it, every time after the first opening
// the area again, each time followed by the tight floor of the same work
// (area_floor.h): side by side, a busy machine slows both alike. Medians in
// milliseconds.
void BM_OpenLargeDirectory(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  LargeBoard& board = TheLargeBoard();
  setenv("QUAYLOT_DRIVE_C", board.DriveC().c_str(), 1);
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = LargeListName(state);
  std::vector<double> open_ms, floor_ms;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    quaylot::StoreLine(program, quaylot::PadRight("C:\\AREA", 40), 1);
    program.ListView.Current = 1;
    quaylot::LoadList(program);
    const Clock::time_point loaded = Clock::now();
    quaylot::bench::OpenAreaFloor(board.dir.Path("c/area"), "FILES.BBS", board.found_on_disk);
    const Clock::time_point done = Clock::now();
    if (!program.ListLoaded || program.ListView.LineCount != kListLines) state.SkipWithError("list not loaded");
    open_ms.push_back(std::chrono::duration<double, std::milli>(loaded - start).count());
    floor_ms.push_back(std::chrono::duration<double, std::milli>(done - loaded).count());
    state.SetIterationTime(open_ms.back() / 1000.0);
  }
  int found = 0;
  for (int n = 1; n <= program.ListView.LineCount; ++n) found += program.EntryInfo.NoFile[n] == 0;
  if (found != kListed) state.SkipWithError("wrong count");
  state.counters["open_ms"] = Median(open_ms);
  state.counters["floor_ms"] = Median(floor_ms);
  state.SetLabel(state.range(0) == 0 ? "list spelt as on disk" : "list found without case");
}
BENCHMARK(BM_OpenLargeDirectory)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Enter on the directory menu to the next key the file menu waits for, through the
// real driver on the memory console: the list loaded, the file screen drawn, the word
// about unlisted files worked out. Each run opens the area twice (Enter, Esc, Enter,
// Esc, Esc); medians in milliseconds of the first opening and of the second.
void BM_OpenLargeDirectoryThroughTheMenus(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  LargeBoard& board = TheLargeBoard();
  setenv("QUAYLOT_DRIVE_C", board.DriveC().c_str(), 1);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(board.dir.Path(state.range(0) == 0 ? "exact" : "caseless"));
  std::vector<double> first_ms, again_ms;
  for (auto _ : state) {
    quaylot::MemoryConsole console;
    std::vector<Clock::time_point> asked;  // when each key was asked for
    int opened = 0;                        // file screens showing the area's first entry
    console.OnKeyRead([&] {
      asked.push_back(Clock::now());
      if (asked.size() % 2 == 0) {
        for (const std::string& row : console.Rows()) opened += row.rfind("FI000000.ZIP", 0) == 0;
      }
    });
    for (std::uint8_t key : {13, 27, 13, 27, 27}) console.Key(key);
    quaylot::Program program(console);
    quaylot::RunQuaylot(program);
    if (asked.size() != 5 || opened != 2) {
      state.SkipWithError("the area did not open twice");
      break;
    }
    first_ms.push_back(std::chrono::duration<double, std::milli>(asked[1] - asked[0]).count());
    again_ms.push_back(std::chrono::duration<double, std::milli>(asked[3] - asked[2]).count());
    state.SetIterationTime(again_ms.back() / 1000.0);
  }
  std::filesystem::current_path(cwd);
  if (!first_ms.empty()) {
    state.counters["first_open_ms"] = Median(first_ms);
    state.counters["again_open_ms"] = Median(again_ms);
  }
  state.SetLabel(state.range(0) == 0 ? "list spelt as on disk" : "list found without case");
}
BENCHMARK(BM_OpenLargeDirectoryThroughTheMenus)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// The most memory the program has held resident so far (VmHWM), in MiB.
double PeakResidentMiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<double>(std::strtol(line.c_str() + 6, nullptr, 10)) / 1024.0;
  }
  return -1;
}

// The real program in a terminal: its peak resident memory on the directory menu, after
// opening the large directory, and after leaving it and opening it again.
void BM_LargeDirectoryPeakMemory(benchmark::State& state) {
  if (*QUAYLOT_BINARY == '\0') {
    state.SkipWithError("this build has no quaylot program");
    return;
  }
  LargeBoard& board = TheLargeBoard();
  const std::string folder = state.range(0) == 0 ? "exact" : "caseless";
  quaylot::testing::Tmux::Options options;
  options.cwd = board.dir.Path(folder);
  options.env = {{"QUAYLOT_DRIVE_C", board.DriveC()}};
  double at_rest = 0, opened = 0, again = 0;
  for (auto _ : state) {
    // exec: the pane's process is the program itself.
    quaylot::testing::Tmux tmux("exec " + quaylot::testing::ShellQuote(QUAYLOT_BINARY), options);
    const int pid = tmux.PanePid();
    auto open_area = [&] {
      tmux.SendKeys({"Enter"});
      return tmux.WaitForText("FI000000.ZIP") && tmux.WaitForText("ListFile Name:");
    };
    if (!tmux.WaitForText("ACTIVE Directories")) {
      state.SkipWithError("no directory menu");
      return;
    }
    at_rest = PeakResidentMiB(pid);
    if (!open_area()) {
      state.SkipWithError("the area did not open");
      return;
    }
    opened = PeakResidentMiB(pid);
    tmux.SendKeys({"Escape"});
    if (!tmux.WaitForText("ACTIVE Directories") || !open_area()) {
      state.SkipWithError("the area did not open again");
      return;
    }
    again = PeakResidentMiB(pid);
  }
  state.counters["rest_peak_rss_MiB"] = at_rest;
  state.counters["open_peak_rss_MiB"] = opened;
  state.counters["again_peak_rss_MiB"] = again;
  state.SetLabel(state.range(0) == 0 ? "list spelt as on disk" : "list found without case");
}
BENCHMARK(BM_LargeDirectoryPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
