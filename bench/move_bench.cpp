// SPDX-License-Identifier: MIT
// Sell of a 1 GiB file into the SALE directory, S and Y in the real quaylot on a
// terminal, to the screen after (the cursor on the next entry), in rounds with its
// peers; each round runs them in a turned order, and the figures are medians of the
// rounds.
//
// Within one file system the Sell is a rename (the line added to the SALE list under its
// lock, the directories flushed): against mv of the same file.
//
// Across file systems (the area on a tmpfs, SALE on the board's disk) it is a copy aside
// by copy_file_range, flushed, renamed into place, its progress on the screen, the line
// added, the source deleted: against cp and rm of the source (the same work without the
// flush), and the least a move by copying that survives a power cut needs (cp, a flush of
// the copy, rm of the source).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "big_file_board.h"
#include "support/run_command.h"

namespace {

using quaylot::bench::BigFileBoard;
using quaylot::bench::kBigSize;
using quaylot::bench::Median;
using quaylot::bench::TimeSeconds;
using quaylot::testing::RunCommand;

constexpr int kRounds = 7;

// What the two benchmarks share: a failure that ends the run, the check that the file
// moved, the Sell itself on the terminal and the timing of the peers' commands.
struct SellRuns {
  SellRuns(benchmark::State& state, const BigFileBoard& big) : state_(state), board(big) {}

  void Fail(const std::string& why) {
    if (!failed) state_.SkipWithError(why.c_str());
    failed = true;
  }
  void Moved() {
    if (!quaylot::bench::HasSize(board.SaleTarget(), kBigSize) || access(board.Source().c_str(), F_OK) == 0) {
      Fail("the file did not move");
    }
  }
  double Sell() {
    try {
      const quaylot::bench::CommandRun run = quaylot::bench::RunCommandKeys(board, "sy", quaylot::bench::kNextName);
      Moved();
      terminal_bytes.push_back(static_cast<double>(run.terminal_bytes));
      return run.seconds;
    } catch (const std::exception& e) {
      Fail(e.what());
      return 0.0;
    }
  }
  double Commands(const std::vector<std::vector<std::string>>& list) {
    return TimeSeconds([&] {
      for (const auto& command : list) {
        if (!RunCommand(command)) Fail(command[0] + " failed");
      }
      Moved();
    });
  }

  benchmark::State& state_;
  const BigFileBoard& board;
  bool failed = false;
  std::vector<double> terminal_bytes;
};

void BM_SellRenameAgainstMv(benchmark::State& state) {
  const BigFileBoard& board = quaylot::bench::Big();
  SellRuns sell(state, board);
  // Every run leaves the file in SALE: renamed back, the lists as they were.
  const auto settle = [&] {
    if (access(board.SaleTarget().c_str(), F_OK) == 0) rename(board.SaleTarget().c_str(), board.Source().c_str());
    board.ResetLists();
    sync();
  };
  const std::vector<std::function<double()>> runs = {
      [&] { return sell.Sell(); },
      [&] { return sell.Commands({{"mv", board.Source(), board.SaleTarget()}}); },
  };
  const std::vector<std::vector<double>> seconds = quaylot::bench::Rounds(state, runs, settle, sell.failed);
  if (sell.failed) return;
  state.counters["sell_ms"] = Median(seconds[0]) * 1e3;
  state.counters["mv_ms"] = Median(seconds[1]) * 1e3;
  state.counters["terminal_bytes"] = Median(sell.terminal_bytes);
}
BENCHMARK(BM_SellRenameAgainstMv)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

void BM_SellAgainstCpRm(benchmark::State& state) {
  const BigFileBoard* elsewhere = nullptr;
  try {
    elsewhere = &quaylot::bench::BigElsewhere();
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("no other file system: ") + e.what()).c_str());
    for (auto _ : state) {
    }
    return;
  }
  const BigFileBoard& board = *elsewhere;
  SellRuns sell(state, board);
  // Every run leaves the file in SALE: removed there, the source given its name back (a
  // second name: its pages stay in memory), the lists as they were, and no dirty pages
  // waiting.
  const auto settle = [&] {
    unlink(board.SaleTarget().c_str());
    board.Restore();
    board.ResetLists();
    sync();
  };
  const std::vector<std::string> cp = {"cp", "--preserve=timestamps", board.Source(), board.SaleTarget()};
  const std::vector<std::string> rm = {"rm", board.Source()};
  const std::vector<std::function<double()>> runs = {
      [&] { return sell.Sell(); },
      [&] { return sell.Commands({cp, rm}); },
      [&] { return sell.Commands({cp, {"sync", board.SaleTarget()}, rm}); },
  };
  const std::vector<std::vector<double>> seconds = quaylot::bench::Rounds(state, runs, settle, sell.failed);
  if (sell.failed) return;
  state.counters["sell_ms"] = Median(seconds[0]) * 1e3;
  state.counters["cp_rm_ms"] = Median(seconds[1]) * 1e3;
  state.counters["cp_sync_rm_ms"] = Median(seconds[2]) * 1e3;
  state.counters["throughput_to_cp_rm"] = quaylot::bench::ThroughputTo(seconds, 1);
  state.counters["throughput_to_cp_sync_rm"] = quaylot::bench::ThroughputTo(seconds, 2);
  state.counters["terminal_bytes"] = Median(sell.terminal_bytes);
}
BENCHMARK(BM_SellAgainstCpRm)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
