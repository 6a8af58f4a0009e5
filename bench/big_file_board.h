// SPDX-License-Identifier: MIT
// A board with one file of 1 GiB in the page cache, and the real quaylot run on it in a
// pseudo-terminal as the operator runs it, for the copy and move benchmarks: from the key
// that starts a command to its last screen, with the bytes it sent to the terminal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/other_file_system.h"
#include "support/pty_child.h"
#include "support/temp_dir.h"

#ifndef QUAYLOT_BINARY
#define QUAYLOT_BINARY ""
#endif

namespace quaylot::bench {

inline constexpr std::int64_t kBigSize = std::int64_t{1} << 30;

// The entry after BIG.BIN: the cursor goes to it after a copy or a move, so its name is
// sent again only when the screen after the command is drawn.
inline constexpr const char* kNextName = "NEXT.ZIP";

// C:\AREA holds BIG.BIN and NEXT.ZIP, listed; C:\OTHER and C:\SALE are the targets.
// With `area_elsewhere`, C:\AREA lies on another file system (a tmpfs), so that a move
// out of it is a copy, and BIG.BIN has a second name on that file system, outside the
// area, from which Restore() gives it back after a move.
class BigFileBoard {
 public:
  explicit BigFileBoard(bool area_elsewhere = false) {
    dir_.Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR C:\\AREA\r\nSYSDIR C:\\OTHER\r\nSALEDIR C:\\SALE\r\n");
    for (const char* area : {"c/AREA", "c/OTHER", "c/SALE"}) dir_.MakeDir(area);
    if (area_elsewhere) {
      other_ = std::make_unique<quaylot::testing::OtherFileSystem>(kBigSize + (std::int64_t{64} << 20));
      if (!other_->ok()) throw std::runtime_error(other_->why_not());
      other_->Take(dir_.Path("c/AREA"));
    }
    ResetLists();
    dir_.Write("c/AREA/NEXT.ZIP", "next");
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4093);
    const int fd = open(Source().c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    for (std::int64_t done = 0; done < kBigSize; done += static_cast<std::int64_t>(block.size())) {
      block[0] = static_cast<char>(done >> 20);  // no two blocks alike
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    fsync(fd);
    close(fd);
    // Read once, so that it is in the page cache as a file just uploaded is.
    const int in = open(Source().c_str(), O_RDONLY | O_CLOEXEC);
    while (read(in, block.data(), block.size()) > 0) {
    }
    close(in);
    if (area_elsewhere) link(Source().c_str(), Pristine().c_str());
  }

  // The source back under its name after a move out of the area on another file system.
  void Restore() const {
    if (access(Source().c_str(), F_OK) != 0) link(Pristine().c_str(), Source().c_str());
  }

  std::string Path(const std::string& relative = "") const { return dir_.Path(relative); }
  std::string Source() const { return dir_.Path("c/AREA/BIG.BIN"); }
  std::string CopyTarget() const { return dir_.Path("c/OTHER/BIG.BIN"); }
  std::string SaleTarget() const { return dir_.Path("c/SALE/BIG.BIN"); }
  std::string Pristine() const { return other_ ? other_->Path("pristine.bin") : ""; }

  void ResetLists() const {
    dir_.Write("c/AREA/FILES.BBS", "BIG.BIN      a gigabyte\r\nNEXT.ZIP     the next entry\r\n");
    dir_.Write("c/OTHER/FILES.BBS", " Other area\r\n");
    dir_.Write("c/SALE/FILES.BBS", " SALE\r\n");
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + dir_.Path("c"),
                                    "HOME=" + dir_.Path(), "XDG_STATE_HOME=" + dir_.Path("state")};
    for (const char* name : {"PATH", "TERMINFO", "TERMINFO_DIRS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
  }

 private:
  quaylot::testing::TempDir dir_;
  std::unique_ptr<quaylot::testing::OtherFileSystem> other_;
};

inline BigFileBoard& Big() {
  static BigFileBoard board;
  return board;
}

// The board whose area lies on another file system; throws when the machine has none.
inline BigFileBoard& BigElsewhere() {
  static BigFileBoard board(true);
  return board;
}

struct CommandRun {
  double seconds = 0;              // from the keys to the last byte of the screen after
  std::size_t terminal_bytes = 0;  // all that the program sent meanwhile
};

// Starts quaylot on the board, opens C:\AREA, sends `keys` and reads what the program
// sends until `final_text` (a text that only the screen after the command shows) has come
// and the output has stopped. Throws when the program does not get there.
inline CommandRun RunCommandKeys(const BigFileBoard& board, const std::string& keys, const std::string& final_text) {
  using Clock = quaylot::testing::PtyChild::Clock;
  using std::chrono::milliseconds;
  quaylot::testing::PtyChild child({QUAYLOT_BINARY}, board.Path(), board.Environment());
  if (!child.ReadBurst("ACTIVE Directories", milliseconds(30)).complete) {
    throw std::runtime_error("quaylot showed no directory menu");
  }
  child.Send("\r");
  if (!child.ReadBurst(kNextName, milliseconds(30)).complete) throw std::runtime_error("the area did not open");

  CommandRun run;
  const Clock::time_point sent = Clock::now();
  child.Send(keys);
  std::string output;
  Clock::time_point last = sent;
  // A slow disk may take longer than one burst's deadline.
  for (bool seen = false; !seen;) {
    const quaylot::testing::PtyChild::Burst burst = child.ReadBurst(final_text, milliseconds(30));
    if (!burst.bytes.empty()) last = burst.last;
    output += burst.bytes;
    seen = output.find(final_text) != std::string::npos;
    if (!seen && Clock::now() - sent > std::chrono::minutes(2)) throw std::runtime_error("the command did not end");
  }
  run.seconds = std::chrono::duration<double>(last - sent).count();
  run.terminal_bytes = output.size();
  child.KillAndWait(SIGKILL);
  return run;
}

inline double TimeSeconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs each of `runs` once a round, `settle` before each, in an order turned every round
// so that none always runs in another's wake. The times, run by run and round by round;
// the benchmark's own time is the first run's (the command measured). Stops when
// `failed` turns true.
inline std::vector<std::vector<double>> Rounds(benchmark::State& state, const std::vector<std::function<double()>>& runs,
                                               const std::function<void()>& settle, const bool& failed) {
  std::vector<std::vector<double>> seconds(runs.size());
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const std::size_t which = (i + round) % runs.size();
      settle();
      seconds[which].push_back(runs[which]());
    }
    ++round;
    if (failed) break;
    state.SetIterationTime(seconds[0].back());
  }
  settle();
  state.SetBytesProcessed(state.iterations() * kBigSize);
  return seconds;
}

// The first run's throughput against run `peer`'s, the median of the rounds: above 1
// is faster than the peer.
inline double ThroughputTo(const std::vector<std::vector<double>>& seconds, std::size_t peer) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < seconds[0].size(); ++round) ratios.push_back(seconds[peer][round] / seconds[0][round]);
  return Median(ratios);
}

inline bool HasSize(const std::string& path, std::int64_t size) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size == size;
}

}  // namespace quaylot::bench
