// CopyFile on a 1 GiB file that sits in the page cache, next to cp on the same file in
// the same run, and next to cp followed by a flush of the copy: CopyFile flushes the copy
// before it names it, so that a power cut never leaves a file whose data never arrived.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "list/copy_file.h"
#include "platform/memory_console.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kSize = std::int64_t{1} << 30;

struct BigFile {
  quaylot::testing::TempDir dir;
  BigFile() {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4093);
    const int fd = open(dir.Path("source.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    for (std::int64_t done = 0; done < kSize; done += static_cast<std::int64_t>(block.size())) {
      block[0] = static_cast<char>(done >> 20);  // no two blocks alike
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    fsync(fd);
    close(fd);
    // Read it once so that it is in the page cache.
    const int in = open(dir.Path("source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    while (read(in, block.data(), block.size()) > 0) {
    }
    close(in);
  }
};

BigFile& Big() {
  static BigFile big;
  return big;
}

// Each copy starts with no copy on disk and no dirty pages waiting, so that neither
// side pays for the other's write-back.
void Settle(benchmark::State& state, const std::string& target) {
  state.PauseTiming();
  unlink(target.c_str());
  sync();
  state.ResumeTiming();
}

void BM_CopyFile(benchmark::State& state) {
  BigFile& big = Big();
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  const auto source = quaylot::FilePath::Path(big.dir.Path("source.bin"));
  const auto target = quaylot::FilePath::Path(big.dir.Path("copyfile.bin"));
  int chunks = 0;
  for (auto _ : state) {
    Settle(state, big.dir.Path("copyfile.bin"));
    CopyFile(program, source, target, [&](std::int64_t, std::int64_t) { ++chunks; });
    if (!program.CopyOk) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
  state.counters["progress_calls"] = benchmark::Counter(chunks, benchmark::Counter::kAvgIterations);
}

// cp, and with `flush` a sync of the copy after it.
void CpWith(benchmark::State& state, bool flush) {
  using quaylot::testing::RunCommand;
  BigFile& big = Big();
  const std::string source = big.dir.Path("source.bin");
  const std::string target = big.dir.Path("cp.bin");
  for (auto _ : state) {
    Settle(state, target);
    if (!RunCommand({"cp", "--preserve=timestamps", source, target}) || (flush && !RunCommand({"sync", target}))) {
      state.SkipWithError("cp or sync failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Cp(benchmark::State& state) { CpWith(state, false); }
void BM_CpThenFlush(benchmark::State& state) { CpWith(state, true); }

// Alternated so that none profits from running later.
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_CpThenFlush)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_CpThenFlush)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
