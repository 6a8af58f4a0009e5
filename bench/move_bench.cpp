// Sell of a 1 GiB file into the SALE directory on the same file system (the path S and
// Y take: a copy aside by copy_file_range, flushed, renamed into place, the line added,
// the source deleted), next to mv (a rename, which moves no data at all), cp, and the
// least a move by copying that survives a power cut needs: cp, a flush of the copy, and
// rm of the source.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/text.h"
#include "commands/sell_hurl.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "platform/memory_console.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using quaylot::testing::RunCommand;

constexpr std::int64_t kSize = std::int64_t{1} << 30;

struct Board {
  quaylot::testing::TempDir dir;
  Board() {
    dir.MakeDir("area");
    dir.MakeDir("sale");
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4093);
    const int fd = open(Source().c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    for (std::int64_t done = 0; done < kSize; done += static_cast<std::int64_t>(block.size())) {
      block[0] = static_cast<char>(done >> 20);
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    fsync(fd);
    close(fd);
    // In the page cache, as a file just uploaded is.
    const int in = open(Source().c_str(), O_RDONLY | O_CLOEXEC);
    while (read(in, block.data(), block.size()) > 0) {
    }
    close(in);
  }
  std::string Source() const { return dir.Path("area/BIG.BIN"); }
  std::string Target() const { return dir.Path("sale/BIG.BIN"); }
};

Board& Big() {
  static Board board;
  return board;
}

// The file back at its source (a rename: its pages stay cached), and no dirty pages
// from the last round waiting.
void Settle(benchmark::State& state, const Board& board, bool move_back) {
  state.PauseTiming();
  if (move_back) {
    rename(board.Target().c_str(), board.Source().c_str());
  } else {
    unlink(board.Target().c_str());
  }
  sync();
  state.ResumeTiming();
}

void BM_SellOneGiB(benchmark::State& state) {
  Board& board = Big();
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = "FILES.BBS";
  program.Settings.SaleDir = board.dir.Path("sale");
  for (auto _ : state) {
    state.PauseTiming();
    board.dir.Write("area/FILES.BBS", "BIG.BIN      a gigabyte\r\n");
    board.dir.Write("sale/FILES.BBS", " SALE\r\n");
    quaylot::StoreLine(program, quaylot::PadRight(board.dir.Path("area"), 40) + " ", 1);
    program.ListView.Current = 1;
    quaylot::LoadList(program);
    program.ListView.Current = 1;
    console.Type("Y");
    state.ResumeTiming();
    quaylot::SellEntry(program);
    if (access(board.Source().c_str(), F_OK) == 0) state.SkipWithError("not sold");
    Settle(state, board, true);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_MvAcrossDirectories(benchmark::State& state) {
  Board& board = Big();
  for (auto _ : state) {
    if (!RunCommand({"mv", board.Source(), board.Target()})) state.SkipWithError("mv failed");
    Settle(state, board, true);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Cp(benchmark::State& state) {
  Board& board = Big();
  for (auto _ : state) {
    if (!RunCommand({"cp", "--preserve=timestamps", board.Source(), board.Target()})) state.SkipWithError("cp failed");
    Settle(state, board, false);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_CpFlushRm(benchmark::State& state) {
  Board& board = Big();
  for (auto _ : state) {
    if (!RunCommand({"cp", "--preserve=timestamps", board.Source(), board.Target()}) || !RunCommand({"sync", board.Target()}) ||
        !RunCommand({"rm", board.Source()})) {
      state.SkipWithError("cp, sync or rm failed");
    }
    Settle(state, board, true);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

// Alternated, so that none profits from running later.
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_CpFlushRm)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_SellOneGiB)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_MvAcrossDirectories)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_CpFlushRm)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_SellOneGiB)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_MvAcrossDirectories)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
