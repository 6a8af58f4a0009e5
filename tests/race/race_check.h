// SPDX-License-Identifier: MIT
// The checks after each race, when nothing writes the list: every line a writer wrote is
// in it once, as written; each Quaylot's region is as that Quaylot saved it, unless a
// clash put its version in a rescue file that the notice named.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quaylot::race {

// What a Quaylot's save showed on its prompt rows.
struct SaveOutcome {
  std::vector<std::string> notices;  // each notice seen, its two rows joined
  std::vector<std::string> named;    // the rescue files the notices named
  int retries = 0;                   // Esc again after a save that did not go through
};

struct Findings {
  int lost = 0;                    // a writer's line not in the list exactly once, as written
  // An unlocked writer's line on the other node of a shared file system that is in the
  // list only by its end, or behind NUL bytes: each node's O_APPEND goes where its own
  // kernel thinks the end is, so it met another write at the same offset (what the file
  // system cannot promise; not counted as lost).
  int crossed = 0;
  int undone = 0;                  // a Quaylot's region not as it saved it, and no rescue
  int clashes = 0;                 // notices that the list was changed elsewhere too
  int rescued = 0;                 // named rescue files that hold the Quaylot's version
  int rescue_faults = 0;           // named files that are no such thing, rescue files no notice named
  std::vector<std::string> notes;  // a line for each of these, and for each notice
};

// The writers' lines that the list must hold from now on.
class WriterLines {
 public:
  // `crossing`: the writer takes no lock and writes on the other node of a shared file
  // system, where a line of it may be found crossed (Findings::crossed).
  explicit WriterLines(bool crossing = false) : crossing_(crossing) {}
  void Add(const std::string& token, const std::string& line) { live_[token] = line; }
  void Clear() { live_.clear(); }
  // A line found lost or crossed is counted once and not looked for again.
  void Check(const std::vector<std::string>& lines, Findings& findings);
  // Whether `line` is what is left of a crossed line (it stays in the list).
  bool IsCrossed(const std::string& line) const { return crossed_.count(line) > 0; }

 private:
  bool crossing_;
  std::map<std::string, std::string> live_;  // token -> its line
  std::set<std::string> crossed_;
};

// One Quaylot's part of the checks.
class SaverCheck {
 public:
  // `rescues`: where its rescue files go; those already there are no news.
  SaverCheck(std::string owner, std::string rescues);
  // `expected`: its region as it saved it; `outcome`: what its save showed.
  void Check(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
             const SaveOutcome& outcome, Findings& findings);

 private:
  std::string owner_;
  std::string rescues_;
  std::set<std::string> known_;
};

}  // namespace quaylot::race
