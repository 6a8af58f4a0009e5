// SPDX-License-Identifier: MIT
// The races of one writer kind against the real Quaylot, and what they came to.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quaylot::race {

struct RaceOptions {
  std::vector<std::string> kinds;
  int races = 1000;
  std::uint64_t seed = 0;
  std::string board;         // where the boards are made, as Quaylot sees it
  std::string writer_board;  // the same place as the writers see it
  std::string quaylot;
  std::string race_writer;
  std::string quaylot_prefix;
  std::string writer_prefix;
  std::string local;  // a directory of this machine: the Quaylots' state and configuration
  bool keep = false;
  bool verbose = false;
};

struct KindTally {
  std::string kind;
  int races = 0;
  int written = 0;        // lines the writer wrote (the second Quaylot: its saves)
  int lost = 0;           // a writer's line not in the list exactly once, as written
  int crossed = 0;        // Findings::crossed: what the file system cannot promise
  int undone = 0;         // races after which a Quaylot's lines were not as it saved them
  int clashes = 0;        // notices that both changed the same lines
  int rescued = 0;        // clashes whose named rescue file holds Quaylot's version
  int rescue_faults = 0;  // clashes without that, and rescue files no notice named
  int retries = 0;        // saves that did not go through at once (Esc again)
  // When the writes came, from the Esc: before it, from it to the window aimed at, in
  // that window (which ends just after the save's write), after it.
  int before = 0, early = 0, around = 0, after = 0;
  double save_ms = 0;    // from the Esc to the list's change on disk (median, no writer)
  double aim_ms = 0;     // how far before that the aimed window starts
  double menu_ms = 0;    // from the Esc to the directory menu
  double writer_ms = 0;  // from a writer's start to its write
  double seconds = 0;
  std::string error;  // what ended the kind early (the suite's own failure)
  bool Failed() const { return lost > 0 || undone > 0 || rescue_faults > 0 || clashes != rescued; }
};

// Set from a signal handler: the races stop after the current one.
extern std::atomic<bool> g_stop;

// Runs options.races races of `kind` on a fresh board in `name` under the board
// directories.
KindTally RunKind(const RaceOptions& options, const std::string& kind, const std::string& name);

// Half the writes are aimed at a window that ends as the list changes on disk: it starts
// twice the spread of the save's timing (its middle five of seven) before that, at least
// this long.
inline constexpr double kFewestAimMs = 4;

}  // namespace quaylot::race
