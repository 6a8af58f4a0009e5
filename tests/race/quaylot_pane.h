// SPDX-License-Identifier: MIT
// One real Quaylot of a race, in a private tmux server of its own, on the race board:
// it opens the area, changes a line of its own region (Alter, Ins, Del or Move) and
// saves with Esc, and the suite reads back what the prompt rows said.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "race/race_board.h"
#include "race/race_check.h"
#include "support/tmux.h"

namespace quaylot::race {

// A change of one line of a Quaylot's region, by its index in the region.
struct Change {
  enum class Kind { kAlter, kInsert, kDelete, kMove };
  Kind kind = Kind::kAlter;
  std::size_t index = 0;  // the line changed, moved or removed; where a new line goes
  std::size_t to = 0;     // Move: its index once it has been taken out
  std::string line;       // Alter, Insert: the line as the list then holds it
};

const char* KindName(Change::Kind kind);

// A change of the region `region` (which holds its lines) with a new `token`: the
// region stays between 4 and 10 lines, so that it always fits on the screen.
Change PlanChange(const std::vector<std::string>& region, const std::string& token, std::mt19937_64& random);
// The region after `change`.
std::vector<std::string> Applied(std::vector<std::string> region, const Change& change);

class QuaylotPane {
 public:
  struct Setup {
    std::string owner;   // the region it changes: "q1", "q2"
    std::string root;    // the board as it sees it
    std::string binary;  // quaylot
    std::string prefix;  // put in front of it in its pane
    std::string state;   // its XDG_STATE_HOME
    std::string config;  // its XDG_CONFIG_HOME (empty: no operator's QLT.DAT is found)
  };

  // Starts it and waits for the directory menu. Throws std::runtime_error on failure.
  explicit QuaylotPane(const Setup& setup);

  const std::string& owner() const { return setup_.owner; }
  // Enter on the area; waits until its list is shown.
  void OpenArea();
  // Makes `change` on its region of `before` (the list as it loaded it) and waits
  // until the screen shows the list with the change, the cursor where it then stands.
  void Apply(const Change& change, const std::vector<std::string>& before);
  void SendEsc();
  // After SendEsc: waits for the directory menu, noting every notice on the way; a save
  // that did not go through (a lock held too long) is tried again with Esc.
  SaveOutcome AwaitSaved();
  // Q on the directory menu; its exit code.
  int Quit();
  std::string Dump() const { return tmux_->Dump(); }

 private:
  [[noreturn]] void Fail(const std::string& what) const;

  Setup setup_;
  std::unique_ptr<testing::Tmux> tmux_;
};

}  // namespace quaylot::race
