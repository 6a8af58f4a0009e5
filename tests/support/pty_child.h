// SPDX-License-Identifier: MIT
// A program on the far side of a pseudo-terminal of 80x25, for the benchmarks and the
// crash test that run the real binary: its output read in bursts, keys sent as bytes,
// signals sent to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quaylot::testing {

class PtyChild {
 public:
  using Clock = std::chrono::steady_clock;
  // Output that stops for this long has ended its burst.
  static constexpr std::chrono::milliseconds kQuiet{60};
  static constexpr std::chrono::milliseconds kDeadline{10000};

  struct Burst {
    std::string bytes;
    Clock::time_point last{};  // when its last byte was read
    bool complete = false;     // the marker came and output went quiet
  };

  // What to send back for the output just read (a terminal's answers to its queries).
  using Answer = std::function<std::string(std::string_view output)>;

  // Runs `args` (the program, then its arguments) in `cwd` with exactly the environment
  // `env`. Throws std::runtime_error when the terminal cannot be made.
  PtyChild(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env);
  virtual ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  Clock::time_point Started() const { return started_; }
  pid_t Pid() const { return pid_; }
  void AnswerWith(Answer answer) { answer_ = std::move(answer); }

  // The output until `marker` has arrived (any output, when it is empty) and then
  // nothing more for `quiet`.
  Burst ReadBurst(std::string_view marker, std::chrono::milliseconds quiet = kQuiet);
  // Reads and drops output for `wait`, so that the program never stops on a full
  // terminal; how many bytes came.
  std::size_t Drain(std::chrono::microseconds wait);
  // Bytes sent that the program has not read yet.
  std::size_t Unread() const;
  void Send(std::string_view bytes);
  // The most memory the program has held resident so far (VmHWM), in KiB.
  long PeakResidentKiB() const;
  // Reads what is left until the terminal closes; the exit status, or -1 when the
  // program did not end normally within the deadline.
  int Finish();
  // Sends `signal` and waits for the end; the raw wait status, -1 past the deadline.
  // Without `read_output`, the terminal's reader has stopped: nothing more is read.
  int KillAndWait(int signal, bool read_output = true);
  // Gives the terminal a new size, which the program learns from SIGWINCH.
  void Resize(int columns, int rows);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  Answer answer_;
  Clock::time_point started_;
};

}  // namespace quaylot::testing
