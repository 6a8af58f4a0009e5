// SPDX-License-Identifier: MIT
// Loading a full list against a large directory, next to the least work the job needs:
// one read of the directory into a table and one stat per file found. The entries are
// listed in upper case and stored in lower case, so every match goes through the
// letter-case rule.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/memory_console.h"
#include "support/temp_dir.h"

namespace {

constexpr int kListed = 500;
constexpr int kLines = 512;

std::string DiskName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "fi%05d.zip", i);
  return name;
}

// A directory of `files` files of which 500 are listed, with a 512-line list file.
struct Area {
  quaylot::testing::TempDir dir;
  std::vector<std::string> listed;  // as the list spells them

  explicit Area(int files) {
    for (int i = 0; i < files; ++i) {
      const int fd = open(dir.Path(DiskName(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) {
        if (write(fd, "data", 4) != 4) std::perror("write");
        close(fd);
      }
    }
    std::string list;
    int lines = 0;
    const int step = files / kListed;
    for (int k = 0; k < kListed; ++k) {
      if (k % 50 == 0) {
        list += " --- a section header ---\r\n";
        ++lines;
      }
      listed.push_back(quaylot::UpperCase(DiskName(k * step)));
      list += quaylot::PadRight(listed.back(), 13) + "A file of the area, described\r\n";
      ++lines;
    }
    for (; lines < kLines; ++lines) list += "                             | more text\r\n";
    dir.Write("FILES.BBS", list);
  }
};

Area& AreaOf(int files) {
  static std::map<int, std::unique_ptr<Area>> areas;
  auto& area = areas[files];
  if (!area) area = std::make_unique<Area>(files);
  return *area;
}

void BM_LoadList(benchmark::State& state) {
  Area& area = AreaOf(static_cast<int>(state.range(0)));
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = "FILES.BBS";
  const std::string dir_line = quaylot::PadRight(quaylot::UpperCase(area.dir.Path()), 40);
  for (auto _ : state) {
    quaylot::StoreLine(program, dir_line, 1);
    program.ListView.Current = 1;
    quaylot::LoadList(program);
    if (!program.ListLoaded || program.ListView.LineCount != 512) state.SkipWithError("list not loaded");
  }
  int found = 0;
  for (int n = 1; n <= program.ListView.LineCount; ++n) found += program.EntryInfo.NoFile[n] == 0;
  state.counters["found"] = found;
  state.counters["files"] = static_cast<double>(state.range(0));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The limit: read the directory into a hash table keyed without letter case, then stat
// each listed name that the table holds.
void BM_DirectoryReadAndStatLimit(benchmark::State& state) {
  Area& area = AreaOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> table;
    DIR* dir = opendir(area.dir.Path().c_str());
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || entry->d_type != DT_REG) continue;
      table.emplace(Lower(entry->d_name), entry->d_name);
    }
    int found = 0;
    for (const std::string& name : area.listed) {
      const auto it = table.find(Lower(name));
      struct stat st;
      if (it != table.end() && fstatat(dirfd(dir), it->second.c_str(), &st, 0) == 0) ++found;
    }
    closedir(dir);
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_LoadList)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryReadAndStatLimit)->Arg(20000)->Unit(benchmark::kMillisecond);
// Growth with the directory's size.
BENCHMARK(BM_LoadList)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryReadAndStatLimit)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
