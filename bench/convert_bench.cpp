// The real irx2qlt program against `cat` of the same 100 MiB input, run in pairs in the
// same process and the ratio of each pair's times taken (the median of them is the
// figure: the machine is shared). Three inputs: lists as boards keep them (headers and
// separators made of run codes, the entries plain), the same lists with no code at all,
// and code-dense lists (most lines holding two or three codes, the separators one).
// Counters: the median ratio (conversion time / cat time), both median times, both
// throughputs, and the converter's peak memory, which must stay far below the input's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kPairs = 11;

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

Timed TimeConversion(const Workspace& work) {
  return RunProgram({IRX2QLT_BINARY, work.Input(), work.Output("converted.lst")}, "/dev/null");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ConvertVersusCat(benchmark::State& state, Lists lists) {
  const Workspace work(lists);
  // The input into the page cache, and both outputs made once, for both programs alike.
  TimeCat(work);
  TimeConversion(work);
  std::vector<double> ratios, converts, cats;
  long peak_rss_kb = 0;
  bool cat_first = true;
  for (auto _ : state) {
    // Each pair in turn order, so that neither always runs in the other's wake.
    Timed cat, convert;
    if (cat_first) cat = TimeCat(work);
    convert = TimeConversion(work);
    if (!cat_first) cat = TimeCat(work);
    cat_first = !cat_first;
    ratios.push_back(convert.seconds / cat.seconds);
    converts.push_back(convert.seconds);
    cats.push_back(cat.seconds);
    peak_rss_kb = std::max(peak_rss_kb, convert.peak_rss_kb);
    state.SetIterationTime(convert.seconds);
  }
  const double megabytes = static_cast<double>(kInputBytes) / (1024.0 * 1024.0);
  state.counters["ratio_to_cat"] = Median(ratios);
  state.counters["convert_ms"] = Median(converts) * 1e3;
  state.counters["cat_ms"] = Median(cats) * 1e3;
  state.counters["convert_MBps"] = megabytes / Median(converts);
  state.counters["cat_MBps"] = megabytes / Median(cats);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(kInputBytes) * state.iterations());
}
BENCHMARK_CAPTURE(BM_ConvertVersusCat, board_lists, Lists::kBoard)
    ->UseManualTime()
    ->Iterations(kPairs)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertVersusCat, plain_lists, Lists::kPlain)
    ->UseManualTime()
    ->Iterations(kPairs)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertVersusCat, code_dense_lists, Lists::kCodeDense)
    ->UseManualTime()
    ->Iterations(kPairs)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
