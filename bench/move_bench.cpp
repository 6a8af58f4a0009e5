// SPDX-License-Identifier: MIT
// Sell of a 1 GiB file into the SALE directory on the same file system, S and Y in the
// real quaylot on a terminal (a copy aside by copy_file_range, flushed, renamed into
// place, its progress on the screen, the line added, the source deleted, the screen
// after), in rounds with cp and rm of the source (the same work without the flush), the
// least a move by copying that survives a power cut needs (cp, a flush of the copy, rm
// of the source), and mv (a rename, which moves no data at all). Each round runs them in
// a turned order; the figures are medians of the rounds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "big_file_board.h"
#include "support/run_command.h"

namespace {

using quaylot::bench::Big;
using quaylot::bench::kBigSize;
using quaylot::bench::Median;
using quaylot::bench::TimeSeconds;
using quaylot::testing::RunCommand;

constexpr int kRounds = 7;

void BM_SellAgainstCpRm(benchmark::State& state) {
  const quaylot::bench::BigFileBoard& board = Big();
  bool failed = false;
  const auto fail = [&](const std::string& why) {
    if (!failed) state.SkipWithError(why.c_str());
    failed = true;
  };
  // Every run leaves the file in SALE: back to its source (a rename: its pages stay
  // cached), the lists as they were, and no dirty pages waiting.
  const auto settle = [&] {
    if (access(board.SaleTarget().c_str(), F_OK) == 0) rename(board.SaleTarget().c_str(), board.Source().c_str());
    board.ResetLists();
    sync();
  };
  const auto moved = [&] {
    if (!quaylot::bench::HasSize(board.SaleTarget(), kBigSize) || access(board.Source().c_str(), F_OK) == 0) {
      fail("the file did not move");
    }
  };
  const auto commands = [&](std::vector<std::vector<std::string>> list) {
    return TimeSeconds([&] {
      for (const auto& command : list) {
        if (!RunCommand(command)) fail(command[0] + " failed");
      }
      moved();
    });
  };
  const std::vector<std::string> cp = {"cp", "--preserve=timestamps", board.Source(), board.SaleTarget()};
  const std::vector<std::string> rm = {"rm", board.Source()};
  std::vector<double> terminal_bytes;
  const std::vector<std::function<double()>> runs = {
      [&] {
        try {
          // The sold line shows SOLD, and the cursor moves on to the next entry.
          const quaylot::bench::CommandRun run = quaylot::bench::RunCommandKeys(board, "sy", quaylot::bench::kNextName);
          moved();
          terminal_bytes.push_back(static_cast<double>(run.terminal_bytes));
          return run.seconds;
        } catch (const std::exception& e) {
          fail(e.what());
          return 0.0;
        }
      },
      [&] { return commands({cp, rm}); },
      [&] { return commands({cp, {"sync", board.SaleTarget()}, rm}); },
      [&] { return commands({{"mv", board.Source(), board.SaleTarget()}}); },
  };
  const std::vector<std::vector<double>> seconds = quaylot::bench::Rounds(state, runs, settle, failed);
  if (failed) return;
  state.counters["sell_ms"] = Median(seconds[0]) * 1e3;
  state.counters["cp_rm_ms"] = Median(seconds[1]) * 1e3;
  state.counters["cp_sync_rm_ms"] = Median(seconds[2]) * 1e3;
  state.counters["mv_ms"] = Median(seconds[3]) * 1e3;
  state.counters["throughput_to_cp_rm"] = quaylot::bench::ThroughputTo(seconds, 1);
  state.counters["throughput_to_cp_sync_rm"] = quaylot::bench::ThroughputTo(seconds, 2);
  state.counters["terminal_bytes"] = Median(terminal_bytes);
}
BENCHMARK(BM_SellAgainstCpRm)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
