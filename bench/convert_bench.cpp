// SPDX-License-Identifier: MIT
// The real irx2qlt program against a floor that no program can beat for the same output:
// writing as many bytes from memory (in this process, with no program to start) to a file
// of the same kind, emptied as the programs' outputs are; and against `cat` of the same
// input. The three run in turn, in rotating order, and the ratios of each round's times
// are taken (the median of them is the figure: the machine is shared). A family of
// inputs, each about 100 MiB (or less, where its output would pass 200 MiB): lists as
// boards keep them (headers and separators made of run codes, the entries plain), the same
// lists with no code at all, code-dense lists (most lines holding two or three codes), runs
// of every length, separators made of long runs, indents made of runs, short lines, long
// lines (some longer than a line may be), and lines of nothing but short runs. Each input
// also runs with the programs on one processor, where the converter's side threads share
// it with the conversion.
// Counters: the median ratios, the median times and throughputs, and the converter's peak
// memory, which must stay far below the input's size. IRX2QLT in the environment names
// another converter to measure (an older build, say) in place of the one built here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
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
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interleaved_rounds.h"

extern char** environ;

namespace {

constexpr std::size_t kInputBytes = 100u * 1024 * 1024;
constexpr std::size_t kOutputBytes = 200u * 1024 * 1024;
constexpr int kRounds = 11;
constexpr char kLeadIn = '\x19';
constexpr std::size_t kLineLimit = 255;

// A run's count, any but those that would read as a line's end or the file's.
int Count(int n) { return n == '\n' || n == '\r' || n == 26 ? n + 1 : n; }

// Lists in the making: their bytes, and the size of what the converter writes for them
// (each line's expansion, cut at 255 characters, and its CR LF).
class Lists {
 public:
  Lists& Text(std::string_view text) {
    bytes_ += text;
    line_ += text.size();
    return *this;
  }
  // A run of `count` copies of `c`: as a run code, or written out.
  Lists& Run(char c, int count, bool coded = true) {
    if (coded) {
      count = Count(count);
      bytes_ += std::string{kLeadIn, c, static_cast<char>(count)};
    } else {
      bytes_.append(static_cast<std::size_t>(count), c);
    }
    line_ += static_cast<std::size_t>(count);
    return *this;
  }
  Lists& End() {
    bytes_ += "\r\n";
    output_ += std::min(line_, kLineLimit) + 2;
    line_ = 0;
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  std::size_t OutputSize() const { return output_; }

 private:
  std::string bytes_;
  std::size_t line_ = 0, output_ = 0;
};

// A little random generator of our own, the same on every machine.
class Draw {
 public:
  unsigned operator()(unsigned bound) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % bound;
  }

 private:
  unsigned seed_ = 12345;
};

const char* const kWords[] = {"utility", "archive", "game", "of", "the", "DOS", "BBS", "door",
                              "v2.1", "shareware", "text", "editor", "graphics", "modem", "fast"};

// Lists as boards keep them: headers and separators made of run codes, entries with
// descriptions, continuation lines, now and then a line too long for Quaylot.
Lists BoardLists(bool coded) {
  Lists lists;
  for (int i = 0; i < 200; ++i) {
    if (i % 25 == 0) {
      lists.Run('\xcd', 79, coded).End().Run(' ', 20, coded).Text("Files for area " + std::to_string(i)).End();
      lists.Run('\xcd', 79, coded).End();
    }
    lists.Text("FILE" + std::to_string(10000 + i) + ".ZIP  " + std::to_string(1000 + i * 37) +
               "  A utility that does something useful for the sysop")
        .End();
    if (i % 3 == 0) lists.Run(' ', 20, coded).Text("| continued: more text about the file, version 2").End();
    if (i % 50 == 0) lists.Text(std::string(140, 'w')).End();
  }
  return lists;
}

// Lists whose columns are padded with run codes: an entry pads its name and its size and
// the gap before its description, a continuation line its indent and a dotted leader,
// and every separator is one code.
Lists CodeDenseLists() {
  Lists lists;
  Draw next;
  for (int i = 0; i < 400; ++i) {
    if (i % 20 == 0) {
      lists.Run('\xcd', 79).End().Run(' ', 25).Text("Files for area " + std::to_string(i / 20)).End();
      lists.Run('\xc4', 79).End();
    }
    const std::string name = "F" + std::to_string(next(100000)) + (next(2) ? ".ZIP" : ".ARJ");
    const std::string size = std::to_string(1 + next(2000000));
    lists.Text(name).Run(' ', static_cast<int>(13 - name.size())).Run(' ', static_cast<int>(8 - size.size()));
    lists.Text(size + "  12-24-94").Run(' ', 2 + static_cast<int>(next(3)));
    for (unsigned w = 0, words = 4 + next(4); w < words; ++w) lists.Text(std::string(kWords[next(15)]) + " ");
    lists.End();
    if (next(2) == 0) {
      lists.Run(' ', 31).Text(std::string("| ") + kWords[next(15)] + " " + kWords[next(15)]);
      lists.Run('.', 3 + static_cast<int>(next(20))).Text(kWords[next(15)]).End();
    }
  }
  return lists;
}

// A run of every length from 1 to 255 (but those that Count leaves out), each on a line
// of its own after a mark.
Lists EveryRunLength() {
  Lists lists;
  for (int n = 1; n <= 255; ++n) lists.Text("#").Run(static_cast<char>('A' + n % 26), n).End();
  return lists;
}

// Separators made of long runs: one run across the line, a frame of three, a full line
// of 255, with a header line now and then.
Lists LongRunSeparators() {
  Lists lists;
  for (int i = 0; i < 100; ++i) {
    lists.Run('\xcd', 79).End();
    lists.Run(' ', 20).Run('\xc4', 40).Run(' ', 19).End();
    lists.Run('\xb0', 255).End();
    lists.Run('=', 60 + i).End();
    if (i % 10 == 0) lists.Text(" Files for area " + std::to_string(i)).End();
  }
  return lists;
}

// Continuation lines indented by a run, with an entry now and then.
Lists CodedIndents() {
  Lists lists;
  Draw next;
  for (int i = 0; i < 500; ++i) {
    if (i % 8 == 0) lists.Text("FILE" + std::to_string(i) + ".ZIP  An entry of the area").End();
    lists.Run(' ', 10 + static_cast<int>(next(30))).Text(std::string("| ") + kWords[next(15)] + " " + kWords[next(15)]);
    lists.Text(std::string(" ") + kWords[next(15)]).End();
  }
  return lists;
}

// Lines of no more than eight characters: empty ones, single marks, short names, a short
// run.
Lists ShortLines() {
  Lists lists;
  Draw next;
  for (int i = 0; i < 2000; ++i) {
    switch (next(5)) {
      case 0: lists.End(); break;
      case 1: lists.Text("-").End(); break;
      case 2: lists.Text("A.ZIP").End(); break;
      case 3: lists.Text("FILE.ZIP").End(); break;
      default: lists.Run('-', 1 + static_cast<int>(next(8))).End(); break;
    }
  }
  return lists;
}

// Lines of 200 to 255 characters of text with a code now and then, and every tenth line
// longer than a line may be (300 to 600), which the converter cuts.
Lists LongLines() {
  Lists lists;
  Draw next;
  for (int i = 0; i < 400; ++i) {
    const std::size_t length = i % 10 == 9 ? 300 + next(300) : 200 + next(56);
    std::string text;
    while (text.size() < length) text += std::string(kWords[next(15)]) + " ";
    text.resize(length);
    if (i % 4 == 0) {
      lists.Text(text.substr(0, 100)).Run(' ', 5).Text(text.substr(105)).End();
    } else {
      lists.Text(text).End();
    }
  }
  return lists;
}

// Lines of nothing but short runs, one code after another.
Lists BackToBackCodes() {
  Lists lists;
  Draw next;
  for (int i = 0; i < 400; ++i) {
    for (int k = 0; k < 20; ++k) lists.Run(static_cast<char>("-=*. "[next(5)]), 1 + static_cast<int>(next(4)));
    lists.End();
  }
  return lists;
}

struct Input {
  const char* name;
  Lists (*make)();
};

const Input kInputs[] = {
    {"board_lists", [] { return BoardLists(true); }},
    {"plain_lists", [] { return BoardLists(false); }},
    {"code_dense_lists", CodeDenseLists},
    {"every_run_length", EveryRunLength},
    {"long_run_separators", LongRunSeparators},
    {"coded_indents", CodedIndents},
    {"short_lines", ShortLines},
    {"long_lines", LongLines},
    {"back_to_back_codes", BackToBackCodes},
};

class Workspace {
 public:
  explicit Workspace(const Input& input) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/irx2qlt-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::FILE* out = std::fopen(InputPath().c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write the input");
    const Lists block = input.make();
    for (std::size_t written = 0, output = 0; written < kInputBytes && output < kOutputBytes;
         written += block.Bytes().size(), output += block.OutputSize()) {
      std::fwrite(block.Bytes().data(), 1, block.Bytes().size(), out);
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write the input");
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  std::string InputPath() const { return (dir_ / "lists.irx").string(); }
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

Timed TimeCat(const Workspace& work) { return RunProgram({"/bin/cat", work.InputPath()}, work.Output("cat.out")); }

std::string ConverterBinary() {
  const char* chosen = std::getenv("IRX2QLT");
  return chosen != nullptr && *chosen != '\0' ? chosen : IRX2QLT_BINARY;
}

Timed TimeConversion(const Workspace& work) {
  return RunProgram({ConverterBinary(), work.InputPath(), work.Output("converted.lst")}, "/dev/null");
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

// Keeps this process, and so the programs it starts, on the first processor it may use,
// while it lives.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) throw std::runtime_error("cannot read the processors");
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("cannot keep to one processor");
  }
  ~OnOneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  cpu_set_t before_;
};

void BM_Convert(benchmark::State& state, const Input& input, bool one_processor) {
  const Workspace work(input);
  const auto input_size = static_cast<std::size_t>(std::filesystem::file_size(work.InputPath()));
  std::optional<OnOneProcessor> pinned;
  if (one_processor) pinned.emplace();
  // The input into the page cache, and every output made once, for all three alike.
  TimeCat(work);
  TimeConversion(work);
  const auto output_size = static_cast<std::size_t>(std::filesystem::file_size(work.Output("converted.lst")));
  const std::string floor_path = work.Output("floor.out");
  TimeWritingFromMemory(output_size, floor_path);
  long peak_rss_kb = 0;
  quaylot::bench::RoundSeconds seconds;
  const bool ran = quaylot::bench::RunRounds(state,
                                             {[&] {
                                                const Timed convert = TimeConversion(work);
                                                peak_rss_kb = std::max(peak_rss_kb, convert.peak_rss_kb);
                                                return convert.seconds;
                                              },
                                              [&] { return TimeWritingFromMemory(output_size, floor_path).seconds; },
                                              [&] { return TimeCat(work).seconds; }},
                                             seconds);
  if (!ran) return;
  quaylot::bench::SetRatio(state, "ratio_to_floor", quaylot::bench::RoundRatios(seconds, 0, 1));
  quaylot::bench::SetRatio(state, "ratio_to_cat", quaylot::bench::RoundRatios(seconds, 0, 2));
  quaylot::bench::SetRatio(state, "floor_to_cat", quaylot::bench::RoundRatios(seconds, 1, 2));
  quaylot::bench::SetMedianMs(state, "convert_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "floor_ms", seconds[1]);
  quaylot::bench::SetMedianMs(state, "cat_ms", seconds[2]);
  const double megabytes = static_cast<double>(input_size) / (1024.0 * 1024.0);
  state.counters["convert_MBps"] = megabytes / quaylot::bench::Median(seconds[0]);
  state.counters["cat_MBps"] = megabytes / quaylot::bench::Median(seconds[2]);
  state.counters["input_MB"] = megabytes;
  state.counters["output_MB"] = static_cast<double>(output_size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(input_size) * state.iterations());
}

void Register() {
  for (const Input& input : kInputs) {
    for (const bool one_processor : {false, true}) {
      const std::string name = std::string("BM_Convert/") + input.name + (one_processor ? "/one_processor" : "");
      benchmark::RegisterBenchmark(name.c_str(), [&input, one_processor](benchmark::State& state) {
        BM_Convert(state, input, one_processor);
      })->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
