// SPDX-License-Identifier: MIT
// The real irx2qlt program against `cat` of the same 100 MiB input, and against a floor
// that no program can beat for the same output: writing as many bytes from memory (in this
// process, with no program to start) to a file of the same kind, emptied as the programs'
// outputs are. The three run in turn, in rotating order, and the ratios of each
// round's times are taken (the median of them is the figure: the machine is shared).
// Three inputs: lists as boards keep them (headers and separators made of run codes, the
// entries plain), the same lists with no code at all, and code-dense lists (most lines
// holding two or three codes, the separators one).
// Counters: the median ratios (conversion / cat, conversion / floor, floor / cat), the
// median times and throughputs, and the converter's peak memory, which must stay far
// below the input's size. IRX2QLT in the environment names another converter to measure
// (an older build, say) in place of the one built here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kInputBytes = 100u * 1024 * 1024;
constexpr int kRounds = 11;

enum class Lists { kBoard, kPlain, kCodeDense };

// A run of `count` copies of `c`: as a run code, or written out.
std::string Run(char c, int count, bool coded) {
  if (!coded) return std::string(static_cast<std::size_t>(count), c);
  return std::string{'\x19', c, static_cast<char>(count)};
}

// Lists as boards keep them: headers and separators made of run codes, entries with
// descriptions, continuation lines, now and then a line too long for Quaylot.
std::string BoardBlock(bool coded) {
  std::string block;
  for (int i = 0; i < 200; ++i) {
    if (i % 25 == 0) {
      block += Run('\xcd', 79, coded) + "\r\n" + Run(' ', 20, coded) + "Files for area " + std::to_string(i) + "\r\n" +
               Run('\xcd', 79, coded) + "\r\n";
    }
    block += "FILE" + std::to_string(10000 + i) + ".ZIP  " + std::to_string(1000 + i * 37) +
             "  A utility that does something useful for the sysop\r\n";
    if (i % 3 == 0) block += Run(' ', 20, coded) + "| continued: more text about the file, version 2\r\n";
    if (i % 50 == 0) block += std::string(140, 'w') + "\r\n";
  }
  return block;
}

// Lists whose columns are padded with run codes: an entry pads its name and its size and
// the gap before its description, a continuation line its indent and a dotted leader,
// and every separator is one code.
std::string CodeDenseBlock() {
  static const char* const kWords[] = {"utility", "archive", "game", "of", "the", "DOS", "BBS", "door",
                                       "v2.1", "shareware", "text", "editor", "graphics", "modem", "fast"};
  std::string block;
  unsigned seed = 12345;
  const auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int i = 0; i < 400; ++i) {
    if (i % 20 == 0) {
      block += Run('\xcd', 79, true) + "\r\n" + Run(' ', 25, true) + "Files for area " + std::to_string(i / 20) +
               "\r\n" + Run('\xc4', 79, true) + "\r\n";
    }
    const std::string name = "F" + std::to_string(next(100000)) + (next(2) ? ".ZIP" : ".ARJ");
    const std::string size = std::to_string(1 + next(2000000));
    block += name + Run(' ', static_cast<int>(13 - name.size()), true) + Run(' ', static_cast<int>(8 - size.size()), true) +
             size + "  12-24-94" + Run(' ', 2 + static_cast<int>(next(3)), true);
    for (unsigned w = 0, words = 4 + next(4); w < words; ++w) block += std::string(kWords[next(15)]) + " ";
    block += "\r\n";
    if (next(2) == 0) {
      block += Run(' ', 31, true) + "| " + kWords[next(15)] + " " + kWords[next(15)] +
               Run('.', 3 + static_cast<int>(next(20)), true) + kWords[next(15)] + "\r\n";
    }
  }
  return block;
}

std::string ListsBlock(Lists lists) {
  switch (lists) {
    case Lists::kBoard: return BoardBlock(true);
    case Lists::kPlain: return BoardBlock(false);
    case Lists::kCodeDense: return CodeDenseBlock();
  }
  return "";
}

class Workspace {
 public:
  explicit Workspace(Lists lists) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/irx2qlt-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::FILE* out = std::fopen(Input().c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write the input");
    const std::string block = ListsBlock(lists);
    for (std::size_t written = 0; written < kInputBytes; written += block.size())
      std::fwrite(block.data(), 1, block.size(), out);
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write the input");
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  std::string Input() const { return (dir_ / "lists.irx").string(); }
  std::string Output(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

struct Timed {
  double seconds = 0;
  long peak_rss_kb = 0;
};

// Runs a program to its end, its standard output going to `output`.
Timed RunProgram(const std::vector<std::string>& args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Timed timed;
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.peak_rss_kb = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
  return timed;
}

Timed TimeCat(const Workspace& work) { return RunProgram({"/bin/cat", work.Input()}, work.Output("cat.out")); }

std::string ConverterBinary() {
  const char* chosen = std::getenv("IRX2QLT");
  return chosen != nullptr && *chosen != '\0' ? chosen : IRX2QLT_BINARY;
}

Timed TimeConversion(const Workspace& work) {
  return RunProgram({ConverterBinary(), work.Input(), work.Output("converted.lst")}, "/dev/null");
}

// Writes `size` bytes from memory to a file emptied by its opening, 1 MiB a call from one
// buffer that stays in the cache (the bytes' values cost nothing), and closes it.
bool WriteFromMemory(std::size_t size, const std::string& path) {
  const std::vector<char> block(1 << 20, 'x');
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = write(fd, block.data(), std::min(block.size(), size - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return close(fd) == 0;
}

// The floor, in a child of this process: a program started from here is charged with this
// process's own peak memory, which the buffer must not raise.
Timed TimeWritingFromMemory(std::size_t size, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) _exit(WriteFromMemory(size, path) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  Timed timed;
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cannot write " + path);
  return timed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ConvertVersusCat(benchmark::State& state, Lists lists) {
  const Workspace work(lists);
  // The input into the page cache, and every output made once, for all three alike.
  TimeCat(work);
  TimeConversion(work);
  const auto output_size = static_cast<std::size_t>(std::filesystem::file_size(work.Output("converted.lst")));
  const std::string floor_path = work.Output("floor.out");
  TimeWritingFromMemory(output_size, floor_path);
  std::vector<double> to_cat, to_floor, floor_to_cat, converts, cats, floors;
  long peak_rss_kb = 0;
  int round = 0;
  for (auto _ : state) {
    // Each round in turn order, so that none always runs in another's wake.
    Timed cat, convert, floor;
    for (int turn = 0; turn < 3; ++turn) {
      switch ((round + turn) % 3) {
        case 0: cat = TimeCat(work); break;
        case 1: convert = TimeConversion(work); break;
        default: floor = TimeWritingFromMemory(output_size, floor_path); break;
      }
    }
    ++round;
    to_cat.push_back(convert.seconds / cat.seconds);
    to_floor.push_back(convert.seconds / floor.seconds);
    floor_to_cat.push_back(floor.seconds / cat.seconds);
    converts.push_back(convert.seconds);
    cats.push_back(cat.seconds);
    floors.push_back(floor.seconds);
    peak_rss_kb = std::max(peak_rss_kb, convert.peak_rss_kb);
    state.SetIterationTime(convert.seconds);
  }
  const double megabytes = static_cast<double>(kInputBytes) / (1024.0 * 1024.0);
  state.counters["ratio_to_cat"] = Median(to_cat);
  state.counters["ratio_to_floor"] = Median(to_floor);
  state.counters["floor_to_cat"] = Median(floor_to_cat);
  state.counters["convert_ms"] = Median(converts) * 1e3;
  state.counters["cat_ms"] = Median(cats) * 1e3;
  state.counters["floor_ms"] = Median(floors) * 1e3;
  state.counters["convert_MBps"] = megabytes / Median(converts);
  state.counters["cat_MBps"] = megabytes / Median(cats);
  state.counters["output_MB"] = static_cast<double>(output_size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(kInputBytes) * state.iterations());
}
BENCHMARK_CAPTURE(BM_ConvertVersusCat, board_lists, Lists::kBoard)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertVersusCat, plain_lists, Lists::kPlain)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertVersusCat, code_dense_lists, Lists::kCodeDense)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
