// SPDX-License-Identifier: MIT
// Programs timed side by side on a shared machine: each round runs every one of them
// once, in an order turned every round so that none always runs in another's wake. The
// figures are medians of the rounds, and a ratio is taken round by round, so that a slow
// spell of the machine slows both sides of it alike; the middle half of the rounds'
// ratios shows the spread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quaylot::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The seconds of each run, run by run and round by round.
using RoundSeconds = std::vector<std::vector<double>>;

// One round for each iteration of `state`, whose time is the first run's (the program
// measured); `before_each`, when given, before every run with the number of the round. A
// run that throws ends the benchmark with its message; false then.
inline bool RunRounds(benchmark::State& state, const std::vector<std::function<double()>>& runs,
                      RoundSeconds& seconds, const std::function<void(std::size_t)>& before_each = {}) {
  seconds.assign(runs.size(), {});
  std::size_t round = 0;
  for (auto _ : state) {
    try {
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t which = (i + round) % runs.size();
        if (before_each) before_each(round);
        seconds[which].push_back(runs[which]());
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return false;
    }
    ++round;
    state.SetIterationTime(seconds[0].back());
  }
  return true;
}

// The median of `seconds` as the counter `name` in milliseconds.
inline void SetMedianMs(benchmark::State& state, const std::string& name, const std::vector<double>& seconds) {
  state.counters[name] = Median(seconds) * 1e3;
}

// A ratio taken round by round: its median as `name` (or `value`, where the figure is
// better taken from medians), the first and third quartiles of the rounds as `name`_lo
// and `name`_hi.
inline void SetRatio(benchmark::State& state, const std::string& name, std::vector<double> per_round,
                     std::optional<double> value = std::nullopt) {
  if (per_round.empty()) return;
  std::sort(per_round.begin(), per_round.end());
  const std::size_t last = per_round.size() - 1;
  state.counters[name] = value ? *value : Median(per_round);
  state.counters[name + "_lo"] = per_round[last / 4];
  state.counters[name + "_hi"] = per_round[last - last / 4];
}

// Round by round, run `of`'s time less `less_of`'s (when given) over run `to`'s less
// `less_to`'s.
inline std::vector<double> RoundRatios(const RoundSeconds& seconds, std::size_t of, std::size_t to,
                                       const std::vector<double>* less_of = nullptr,
                                       const std::vector<double>* less_to = nullptr) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < seconds[of].size() && round < seconds[to].size(); ++round) {
    const double top = seconds[of][round] - (less_of ? (*less_of)[round] : 0);
    const double bottom = seconds[to][round] - (less_to ? (*less_to)[round] : 0);
    if (bottom > 0) ratios.push_back(top / bottom);
  }
  return ratios;
}

}  // namespace quaylot::bench
