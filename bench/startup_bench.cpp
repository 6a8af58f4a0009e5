// SPDX-License-Identifier: MIT
// Start-up to the first complete directory screen, and one cursor move with its
// redraw, on the memory console (the terminal's figures come from terminal_bench).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/driver.h"
#include "app/settings.h"
#include "console/memory_console.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "support/board.h"

namespace {

using quaylot::testing::TestBoard;

void WriteBoard(TestBoard& board) {
  std::vector<std::string> dirs;
  for (int i = 0; i < 40; ++i) dirs.push_back("d" + std::to_string(i));
  board.WriteConfig(dirs);
}

void BM_FirstDirectoryScreen(benchmark::State& state) {
  TestBoard board;
  WriteBoard(board);
  for (auto _ : state) {
    quaylot::MemoryConsole console;
    quaylot::Program program(console);
    try {
      quaylot::RunQuaylot(program);  // stops at the first key wait: the screen is complete
    } catch (const quaylot::KeysExhausted&) {
    }
    benchmark::DoNotOptimize(console.screen().At(1, 7));
  }
}
BENCHMARK(BM_FirstDirectoryScreen)->Unit(benchmark::kMicrosecond);

void BM_CursorMove(benchmark::State& state) {
  TestBoard board;
  WriteBoard(board);
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  program.ListView.LineCount = 0;
  quaylot::ReadSettings(program);
  quaylot::DrawDirectoryScreen(program);
  quaylot::DrawTitleBox(program);
  bool down = true;
  for (auto _ : state) {
    if (down) {
      quaylot::CursorDown(program);
    } else {
      quaylot::CursorUp(program);
    }
    down = !down;
  }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
