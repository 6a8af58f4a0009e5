// SPDX-License-Identifier: MIT
#include "race/race_writers.h"

#include <stdexcept>

#include "race/race_board.h"
#include "support/tmux.h"

namespace quaylot::race {
namespace {

constexpr auto kReadyWait = std::chrono::seconds(20);
// A writer that waits for a lock waits at most for a save that waits for another's, and
// for the ~31 s that a write waits on a shared file system when it meets another node's
// unflushed write (MooseFS: tools/cluster/FINDINGS.md).
constexpr auto kWriteWait = std::chrono::seconds(60);

// The shell writers: the list's directory is $1, each line a new upload.
constexpr const char* kAppendScript =
    "cd \"$1\" || exit 1; echo ready; "
    "while IFS= read -r line; do printf '%s\\r\\n' \"$line\" >> FILES.BBS && echo done || echo fail append; done";
// flock(1) runs the command through sh -c; the line reaches it as data, in L.
constexpr const char* kFlockScript =
    "cd \"$1\" || exit 1; echo ready; "
    "while IFS= read -r L; do export L; "
    "flock FILES.BBS -c 'printf \"%s\\r\\n\" \"$L\" >> FILES.BBS' && echo done || echo fail flock; done";

bool IsShellKind(std::string_view kind) { return kind == "flock" || kind == "append"; }

}  // namespace

const std::vector<WriterKind>& WriterKinds() {
  static const std::vector<WriterKind> kinds = {
      {"lockf", "open O_APPEND, lockf, write, close; no check that the path still names the locked file"},
      {"lockf-recheck", "the same, opening again when the path names another file after the lock"},
      {"flock", "flock FILES.BBS -c 'printf ... >> FILES.BBS' (util-linux flock)"},
      {"append", "printf ... >> FILES.BBS, no lock"},
      {"keep-open", "the list opened once and kept open over every save; each line under lockf"},
      {"editor", "lockf, read, the list with the line added written beside it and renamed over it, unlock"},
      {"quaylot", "a second Quaylot changing lines of its own and saving (written: its saves)"},
  };
  return kinds;
}

Writer::Writer(std::string_view kind, const std::string& area, const std::string& prefix,
               const std::string& race_writer)
    : kind_(kind) {
  using testing::ShellQuote;
  std::string command;
  if (IsShellKind(kind)) {
    command = "/bin/sh -c " + ShellQuote(kind == "flock" ? kFlockScript : kAppendScript) + " sh " + ShellQuote(area);
  } else {
    command = ShellQuote(race_writer) + " " + ShellQuote(std::string(kind)) + " " + ShellQuote(area + "/" + kListName);
  }
  process_ = std::make_unique<ChildProcess>(prefix.empty() ? "exec " + command : prefix + " " + command);
  const std::optional<std::string> ready = process_->ReadLine(Clock::now() + kReadyWait);
  if (ready != "ready") {
    throw std::runtime_error("the " + kind_ + " writer did not start" + (ready ? ": " + *ready : ""));
  }
}

void Writer::Go(const std::string& line) {
  if (!process_->Send(line + "\n")) throw std::runtime_error("the " + kind_ + " writer is gone");
}

Clock::time_point Writer::Done() {
  const std::optional<std::string> said = process_->ReadLine(Clock::now() + kWriteWait);
  const Clock::time_point now = Clock::now();
  if (!said) throw std::runtime_error("the " + kind_ + " writer did not write its line");
  if (said->rfind("done", 0) != 0) throw std::runtime_error("the " + kind_ + " writer failed: " + *said);
  if (said->size() > 5) return Clock::time_point(std::chrono::nanoseconds(std::stoll(said->substr(5))));
  return now;
}

void Writer::Finish() {
  const int status = process_->Finish(Clock::now() + kReadyWait);
  if (status != 0) throw std::runtime_error("the " + kind_ + " writer ended with " + std::to_string(status));
}

}  // namespace quaylot::race
