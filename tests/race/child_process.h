// SPDX-License-Identifier: MIT
// A helper process of the race suite: a shell command line in a process group of its
// own, fed lines on its standard input and read line by line from its standard output.
// The group is killed when the object goes; if the suite itself dies, the process reads
// the end of its input and ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quaylot::race {

using Clock = std::chrono::steady_clock;

class ChildProcess {
 public:
  // Runs `command` with /bin/sh -c. Throws std::runtime_error when it cannot start.
  explicit ChildProcess(const std::string& command);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes to its standard input; false when it is gone.
  bool Send(std::string_view text);
  // The next line of its standard output (without the line end); nullopt at the
  // deadline or at the end of its output.
  std::optional<std::string> ReadLine(Clock::time_point deadline);
  // Ends its input, waits for it until the deadline and then kills it; its exit status,
  // -1 when it was killed or died of a signal.
  int Finish(Clock::time_point deadline);

 private:
  void KillGroup();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace quaylot::race
