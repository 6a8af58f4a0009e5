// SPDX-License-Identifier: MIT
// SaveList of a full list (the save Esc makes, in place, with its pending copy), with and
// without a line that another program appended to the file since the load, next to the
// least a write in place that survives a crash needs: the old and the new bytes written
// to a new file, flushed, renamed into place and its directory flushed; the new bytes
// written over the list, the list cut to them and flushed; the copy removed. No program
// can keep a list whole through a crash without putting the new bytes on the disk twice,
// once where they can be found again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "console/memory_console.h"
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
    // The pending copies on the same disk as the list, as a board's user's home would be.
    setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
  }
  std::string Path(const char* name) const { return dir.Path(name); }
  void WriteList() const { Write(Path("FILES.BBS"), list); }
  static void Write(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("list");
    close(fd);
  }
};

// Loads the list and removes one line (the change that makes the save).
void LoadAndRemoveALine(Area& area, quaylot::Program& program, benchmark::State& state) {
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
}

// With `append`, a line is added to the file as an upload processor would.
void SaveWith(benchmark::State& state, bool append) {
  Area area;
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = "FILES.BBS";
  const std::string line = "NEW.ZIP      uploaded meanwhile\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    LoadAndRemoveALine(area, program, state);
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

void Sync(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) std::perror("fsync");
  close(fd);
}

void BM_InPlaceWriteFloor(benchmark::State& state) {
  Area area;
  // The bytes the save writes: the list saved once, as the save does it.
  std::string saved;
  {
    quaylot::MemoryConsole console;
    quaylot::Program program(console);
    quaylot::AllocateLineStore(program);
    program.Settings.ListFileName = "FILES.BBS";
    LoadAndRemoveALine(area, program, state);
    if (!quaylot::SaveList(program).ok()) state.SkipWithError("not saved");
    saved = quaylot::testing::ReadFileBytes(area.Path("FILES.BBS"));
  }
  const std::string copy = area.list + saved;
  const std::string copy_dir = area.Path("copies");
  mkdir(copy_dir.c_str(), 0700);
  for (auto _ : state) {
    state.PauseTiming();
    area.WriteList();
    state.ResumeTiming();
    const std::string aside = copy_dir + "/.copy", named = copy_dir + "/copy";
    Area::Write(aside, copy);
    Sync(aside, O_RDONLY);
    if (rename(aside.c_str(), named.c_str()) != 0) state.SkipWithError("rename");
    Sync(copy_dir, O_RDONLY | O_DIRECTORY);
    const int fd = open(area.Path("FILES.BBS").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || pwrite(fd, saved.data(), saved.size(), 0) != static_cast<ssize_t>(saved.size()) ||
        ftruncate(fd, static_cast<off_t>(saved.size())) != 0 || fsync(fd) != 0) {
      state.SkipWithError("floor failed");
    }
    close(fd);
    unlink(named.c_str());
  }
}

// Alternated, so that none profits from the disk's state after another; the flushes
// make single runs vary, hence the medians.
const bool kRegistered = [] {
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"BM_InPlaceWriteFloor", BM_InPlaceWriteFloor},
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
