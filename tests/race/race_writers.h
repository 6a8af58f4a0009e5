// SPDX-License-Identifier: MIT
// The writer kinds of the race suite and the processes that write for them: the
// suite's race_writer (lockf, lockf-recheck, keep-open, editor) or a shell with the
// real tools (flock, append). One process serves all races of a kind: it waits for a
// line on its input and writes it at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "race/child_process.h"

namespace quaylot::race {

struct WriterKind {
  const char* name;
  const char* what;  // for the table's legend
};

// Every kind, in the order the suite runs them; "quaylot" is the second Quaylot.
const std::vector<WriterKind>& WriterKinds();
inline constexpr std::string_view kSecondQuaylotKind = "quaylot";
// Whether the kind's writer takes no lock at all (a plain >>).
inline bool IsUnlockedKind(std::string_view kind) { return kind == "append"; }

class Writer {
 public:
  // Starts the writer of `kind` for the list in `area` (the area's directory as the
  // writers see it), its command behind `prefix`, and waits until it is ready.
  Writer(std::string_view kind, const std::string& area, const std::string& prefix, const std::string& race_writer);
  // Writes `line` (without its line end) now.
  void Go(const std::string& line);
  // Waits for the write: when it was made (as the writer tells it, else when it said
  // it was done). Throws std::runtime_error when it failed or did not come.
  Clock::time_point Done();
  // Ends it; throws when it did not end well.
  void Finish();

 private:
  std::string kind_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace quaylot::race
