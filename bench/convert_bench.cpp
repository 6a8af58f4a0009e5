// irx2qlt's conversion of a 100 MB list file against `cat` of the same file in the same run.
// Counters: both throughputs, their ratio (conversion time / cat time; the goal is at most 2),
// and the process's peak memory, which must stay far below the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "convert/converter.h"

extern char** environ;

namespace {

constexpr std::size_t kInputBytes = 100u * 1024 * 1024;

// A list file as boards keep them: headers and separators made of run codes, entries with
// descriptions, continuation lines, now and then a line too long for Quaylot.
std::string SampleBlock() {
  std::string block;
  for (int i = 0; i < 200; ++i) {
    if (i % 25 == 0) block += "\x19\xcd\x4f\r\n\x19 \x14" "Files for area " + std::to_string(i) + "\r\n\x19\xcd\x4f\r\n";
    block += "FILE" + std::to_string(10000 + i) + ".ZIP  " + std::to_string(1000 + i * 37) +
             "  A utility that does something useful for the sysop\r\n";
    if (i % 3 == 0) block += "\x19 \x14| continued: more text about the file, version 2\r\n";
    if (i % 50 == 0) block += std::string(140, 'w') + "\r\n";
  }
  return block;
}

class Workspace {
 public:
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/irx2qlt-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::FILE* out = std::fopen(Input().c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write the input");
    const std::string block = SampleBlock();
    for (std::size_t written = 0; written < kInputBytes; written += block.size())
      std::fwrite(block.data(), 1, block.size(), out);
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write the input");
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  std::string Input() const { return (dir_ / "big.irx").string(); }
  std::string Output(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TimeCat(const Workspace& work) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = work.Output("cat.out");
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string input = work.Input();
  char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(input.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("no cat");
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cat failed");
  return seconds;
}

double TimeConversion(const Workspace& work) {
  std::FILE* messages = std::fopen("/dev/null", "w");
  const std::string input = work.Input();
  const std::string output = work.Output("converted.lst");
  const char* argv[] = {"irx2qlt", input.c_str(), output.c_str()};
  const auto start = std::chrono::steady_clock::now();
  const int code = quaylot::RunConverter(3, argv, messages);
  const double seconds = Seconds(start);
  std::fclose(messages);
  if (code != quaylot::kConverterSucceeded) throw std::runtime_error("conversion failed");
  return seconds;
}

void BM_ConvertVersusCat(benchmark::State& state) {
  const Workspace work;
  TimeCat(work);  // the input into the page cache for both
  double convert_total = 0;
  double cat_total = 0;
  for (auto _ : state) {
    const double cat = TimeCat(work);
    const double convert = TimeConversion(work);
    cat_total += cat;
    convert_total += convert;
    state.SetIterationTime(convert);
  }
  const double megabytes = static_cast<double>(kInputBytes) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
  state.counters["convert_MBps"] = megabytes / convert_total;
  state.counters["cat_MBps"] = megabytes / cat_total;
  state.counters["ratio_to_cat"] = convert_total / cat_total;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(kInputBytes) * state.iterations());
}
BENCHMARK(BM_ConvertVersusCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
