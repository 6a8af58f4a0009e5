// SPDX-License-Identifier: MIT
// SaveList of a full list (the save Esc makes), with and without a line that another
// program appended to the file since the load, next to the least a save that survives a
// crash needs: the same bytes written to a new file, flushed, renamed over the list and
// the directory flushed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/memory_console.h"
#include "support/temp_dir.h"

namespace {

constexpr int kLines = 512;

struct Area {
  quaylot::testing::TempDir dir;
  std::string list;
  Area() {
    for (int i = 0; i < kLines; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FILE%04d.ZIP", i);
      list += quaylot::PadRight(name, 13) + "A file of the area, described at some length here\r\n";
    }
  }
  std::string Path(const char* name) const { return dir.Path(name); }
  void WriteList() const {
    const int fd = open(Path("FILES.BBS").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) std::perror("list");
    close(fd);
  }
};

// Loads the list, removes one line (the change that makes the save), and with `append`
// adds a line to the file as an upload processor would; then times the save.
void SaveWith(benchmark::State& state, bool append) {
  Area area;
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = "FILES.BBS";
  const std::string line = "NEW.ZIP      uploaded meanwhile\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    area.WriteList();
    quaylot::StoreLine(program, quaylot::PadRight(quaylot::UpperCase(area.Path("")), 40) + " ", 1);
    program.ListView.Current = 1;
    quaylot::LoadList(program);
    if (!program.ListLoaded) state.SkipWithError("not loaded");
    for (int i = 100; i < program.ListView.LineCount; ++i) {
      quaylot::StoreLine(program, quaylot::FetchLine(program, static_cast<std::int16_t>(i + 1)),
                         static_cast<std::int16_t>(i));
    }
    --program.ListView.LineCount;
    program.ListChanged = true;
    if (append) {
      const int fd = open(area.Path("FILES.BBS").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::perror("append");
      close(fd);
    }
    state.ResumeTiming();
    if (!quaylot::SaveList(program).ok() || program.ListChanged) state.SkipWithError("not saved");
  }
}

void BM_SaveList512(benchmark::State& state) { SaveWith(state, false); }
void BM_SaveList512AfterAnAppend(benchmark::State& state) { SaveWith(state, true); }

void BM_DurableReplaceFloor(benchmark::State& state) {
  Area area;
  area.WriteList();
  for (auto _ : state) {
    const std::string temp = area.Path(".floor");
    const int fd = open(temp.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, area.list.data(), area.list.size()) != static_cast<ssize_t>(area.list.size()) ||
        fsync(fd) != 0 || rename(temp.c_str(), area.Path("FILES.BBS").c_str()) != 0) {
      state.SkipWithError("floor failed");
    }
    close(fd);
    const int dir = open(area.Path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
  }
}

// Alternated, so that none profits from the disk's state after another; the flushes
// make single runs vary, hence the medians.
const bool kRegistered = [] {
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"BM_DurableReplaceFloor", BM_DurableReplaceFloor},
      {"BM_SaveList512", BM_SaveList512},
      {"BM_SaveList512AfterAnAppend", BM_SaveList512AfterAnAppend}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, function] : benchmarks) {
      benchmark::RegisterBenchmark(name, function)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime()
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
