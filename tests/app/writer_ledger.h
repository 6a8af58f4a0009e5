// SPDX-License-Identifier: MIT
// The lines the key storm's second writer wrote, what the storm's own keys did with
// them, and the check that nothing else took one away or doubled it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "second_writer.h"

namespace quaylot::testing {

// For each list on the board, by its directory relative to the board: how many of its
// lines hold each token.
using TokenCounts = std::map<unsigned, int>;
using BoardTokens = std::map<std::string, TokenCounts>;
// Each list file (inode@birth, as the writer logs the files it writes to), by its
// directory: a fault tells whether a lost line's file is still the list.
using ListFiles = std::map<std::string, std::string>;

class WriterLedger {
 public:
  void Written(const WriterRecord& record);
  // The storm's own keys took `count` lines with this token out of the open list (or,
  // by a Clean, out of the SALE list).
  void RemovedByStorm(unsigned serial, int count, bool by_clean);
  // The storm's own keys put `count` lines with this token into another list (Sell,
  // Hurl, Copy).
  void AddedByStorm(unsigned serial, int count);

  // Every token written stands where it should: in its own list exactly once when the
  // storm never touched it; otherwise at least as often as the storm's own removals
  // leave it, and no more often than its moves and copies made it. One text per fault.
  // Tokens that the storm's keys removed for good, and tokens reported, are settled and
  // leave the ledger.
  std::vector<std::string> Check(const BoardTokens& lists, const ListFiles& files = {});
  // Takes a token out of the ledger, its lines having left the board by the storm's
  // hand (to keep the lists short).
  void Retire(unsigned serial);
  bool Live(unsigned serial) const { return serial < state_.size() && state_[serial] == kLive; }

  // What was written by each kind, and what became of it.
  std::string Report() const;

 private:
  enum : std::uint8_t { kUnknown, kLive, kRetired, kReported };
  struct Tally {
    std::string kind, dir, seen;
    std::string file;
    long long size = 0;
    bool entry = false;
    int removed = 0, added = 0;
    bool cleaned = false;
  };
  struct KindCounts {
    int written = 0, removed = 0, cleaned = 0, lost = 0, lost_to_rename = 0, doubled = 0;
    std::string Text() const {
      return std::to_string(written) + " written, " + std::to_string(removed) + " removed by the storm's keys, " +
             std::to_string(cleaned) + " by its Cleans, " + std::to_string(lost) + " lost (" +
             std::to_string(lost_to_rename) + " where a file was renamed over the list), " +
             std::to_string(doubled) + " doubled";
    }
  };

  std::string Describe(unsigned serial, const Tally& tally, int found, const ListFiles& files) const;
  std::string After(unsigned serial, const std::string& dir) const;

  // The writer's last writes to each list, to show what came after a lost line.
  std::map<std::string, std::deque<WriterRecord>> recent_;
  std::map<unsigned, Tally> live_;
  // Touches by the storm of tokens not logged yet (read from a list before the writer's
  // log line): applied when the log line comes.
  std::map<unsigned, Tally> early_;
  std::vector<std::uint8_t> state_;
  std::map<std::string, KindCounts> kinds_;
  int moved_ = 0, area_changes_ = 0, retired_ = 0;
};

}  // namespace quaylot::testing
