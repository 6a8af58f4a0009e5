// Matching a list against a large directory, and reading many list files: the file
// services against the least the system calls themselves cost.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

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
  for (auto _ : state) {
    quaylot::DirectoryTable table;
    if (table.Read(area.dir) != quaylot::dos::kOk) state.SkipWithError("read failed");
    int found = 0;
    for (const std::string& name : area.listed) found += table.Find(name).has_value();
    if (found != kListed) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DirectoryTableMatch)->Unit(benchmark::kMillisecond);

// The floor: one read of the directory into a table, one stat per found file.
void BM_ReaddirAndStatFloor(benchmark::State& state) {
  Area& area = TheArea();
  for (auto _ : state) {
    std::unordered_set<std::string> names;
    DIR* dir = opendir(area.dir.c_str());
    while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
    int found = 0;
    for (const std::string& name : area.on_disk) {
      struct stat st;
      if (names.count(name) && stat((area.dir + "/" + name).c_str(), &st) == 0) ++found;
    }
    closedir(dir);
    benchmark::DoNotOptimize(found);
  }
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
  std::string line;
  for (auto _ : state) {
    std::size_t count = 0;
    for (const std::string& name : lists.names) {
      quaylot::TextReader reader;
      if (reader.Open(quaylot::FilePath::Entry(lists.dir, name)) != quaylot::dos::kOk) state.SkipWithError("open");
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

}  // namespace

BENCHMARK_MAIN();
