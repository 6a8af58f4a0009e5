// SPDX-License-Identifier: MIT
// Copying a 1 GiB file that sits in the page cache: the C key in the real quaylot on a
// terminal, as the operator copies (the copy, its progress on the screen, the screen
// after), in rounds with cp on the same file, and with cp followed by a flush of the
// copy, which is what a copy that survives a power cut costs: quaylot flushes the copy
// before it names it. CopyFile alone (no screen) shows what the display adds. Each
// round runs them in a turned order; the figures are medians of the rounds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "big_file_board.h"
#include "list/copy_file.h"
#include "console/memory_console.h"
#include "support/run_command.h"

namespace {

using quaylot::bench::Big;
using quaylot::bench::kBigSize;
using quaylot::bench::Median;
using quaylot::bench::TimeSeconds;
using quaylot::testing::RunCommand;

constexpr int kRounds = 9;

void BM_CopyKeyAgainstCp(benchmark::State& state) {
  const quaylot::bench::BigFileBoard& board = Big();
  const std::string cp_target = board.Path("cp.bin");
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  std::vector<double> terminal_bytes;
  bool failed = false;
  const auto fail = [&](const std::string& why) {
    if (!failed) state.SkipWithError(why.c_str());
    failed = true;
  };
  // Each starts with no copy on disk and no dirty pages waiting, so that none pays
  // for another's write-back.
  const auto settle = [&] {
    unlink(board.CopyTarget().c_str());
    unlink(cp_target.c_str());
    sync();
  };
  const std::vector<std::function<double()>> runs = {
      [&] {
        try {
          const quaylot::bench::CommandRun run =
              quaylot::bench::RunCommandKeys(board, "cC:\\OTHER\r", quaylot::bench::kNextName);
          if (!quaylot::bench::HasSize(board.CopyTarget(), kBigSize)) fail("not copied");
          terminal_bytes.push_back(static_cast<double>(run.terminal_bytes));
          return run.seconds;
        } catch (const std::exception& e) {
          fail(e.what());
          return 0.0;
        }
      },
      [&] {
        return TimeSeconds([&] {
          if (!RunCommand({"cp", "--preserve=timestamps", board.Source(), cp_target})) fail("cp failed");
        });
      },
      [&] {
        return TimeSeconds([&] {
          if (!RunCommand({"cp", "--preserve=timestamps", board.Source(), cp_target}) || !RunCommand({"sync", cp_target})) {
            fail("cp or sync failed");
          }
        });
      },
      [&] {
        return TimeSeconds([&] {
          CopyFile(program, quaylot::FilePath::Path(board.Source()), quaylot::FilePath::Path(board.CopyTarget()));
          if (!program.CopyOk) fail("CopyFile failed");
        });
      },
  };
  const std::vector<std::vector<double>> seconds = quaylot::bench::Rounds(state, runs, settle, failed);
  if (failed) return;
  state.counters["copy_key_ms"] = Median(seconds[0]) * 1e3;
  state.counters["cp_ms"] = Median(seconds[1]) * 1e3;
  state.counters["cp_sync_ms"] = Median(seconds[2]) * 1e3;
  state.counters["copyfile_alone_ms"] = Median(seconds[3]) * 1e3;
  state.counters["throughput_to_cp"] = quaylot::bench::ThroughputTo(seconds, 1);
  state.counters["throughput_to_cp_sync"] = quaylot::bench::ThroughputTo(seconds, 2);
  state.counters["terminal_bytes"] = Median(terminal_bytes);
}
BENCHMARK(BM_CopyKeyAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
