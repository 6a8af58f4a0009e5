// The real quaylot in a pseudo-terminal (80x25, xterm-256color, UTF-8) on the sample
// board: start-up to the first complete directory screen next to a tiny ncurses program
// run the same way, the resident memory of both while they wait for a key, and the
// bytes quaylot writes to the terminal for single keys against the least that
// repainting just the changed cells of the screen model needs.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "platform/cp437.h"
#include "platform/memory_console.h"
#include "state/program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

// Without the quaylot program in this build there is nothing to run.
#if !defined(QUAYLOT_BINARY) || !defined(TINY_CURSES_SCREEN_BINARY)
#define QUAYLOT_BINARY ""
#define TINY_CURSES_SCREEN_BINARY ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The keys as an xterm sends them once curses has switched on keypad transmit mode.
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kUp = "\x1bOA";
constexpr std::string_view kPageDown = "\x1b[6~";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEscape = "\x1b";

// Texts that arrive late in the first screen of each program.
constexpr std::string_view kQuaylotTitle = "File Area Manager";
constexpr std::string_view kReferenceLastRow = "END OF SCREEN";

// Output that stops for this long has ended its burst; no screen of either program
// is drawn in parts this far apart.
constexpr milliseconds kQuiet{60};
constexpr milliseconds kDeadline{10000};

// The sample board as `make demo` lays it out, in a directory of its own.
class DemoBoard {
 public:
  DemoBoard() {
    const std::string command = std::string(QUAYLOT_SOURCE_DIR) + "/tools/make-demo-board " +
                                quaylot::testing::ShellQuote(Path()) + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-demo-board failed");
  }
  std::string Path() const { return dir_.Path("demo"); }
  std::string DriveC() const { return dir_.Path("demo/c"); }

 private:
  quaylot::testing::TempDir dir_;
};

// A fresh, known environment: nothing from ours (LC_ALL, QUAYLOT) changes what the
// program shows.
std::vector<std::string> ChildEnvironment(const DemoBoard& board) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + board.DriveC()};
  for (const char* name : {"PATH", "HOME", "TERMINFO", "TERMINFO_DIRS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// A program on the far side of a pseudo-terminal of 80x25.
class PtyChild {
 public:
  struct Burst {
    std::string bytes;
    Clock::time_point last{};  // when its last byte was read
    bool complete = false;     // the marker came and output went quiet
  };

  PtyChild(const std::string& binary, const std::string& cwd, const std::vector<std::string>& env) {
    // Everything the child needs is built before the fork.
    std::vector<char*> argv = {const_cast<char*>(binary.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  ~PtyChild() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fd_);
  }

  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  Clock::time_point Started() const { return started_; }

  // The output until `marker` has arrived (any output, when it is empty) and then
  // nothing more for `quiet`.
  Burst ReadBurst(std::string_view marker, milliseconds quiet = kQuiet) {
    Burst burst;
    bool seen = false;
    const Clock::time_point give_up = Clock::now() + kDeadline;
    for (;;) {
      const Clock::time_point now = Clock::now();
      Clock::time_point until = give_up;
      if (seen) until = std::min(give_up, burst.last + quiet);
      if (now >= until) {
        burst.complete = seen && now < give_up;
        return burst;
      }
      pollfd fd{fd_, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(std::chrono::ceil<milliseconds>(until - now).count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char buffer[16384];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return burst;  // the terminal closed: the program has gone
      burst.last = Clock::now();
      burst.bytes.append(buffer, static_cast<std::size_t>(n));
      if (!seen) seen = marker.empty() || burst.bytes.find(marker) != std::string::npos;
    }
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot write to the terminal");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The most memory the program has held resident so far (VmHWM), in KiB. Read from
  // /proc while the program runs: wait4's ru_maxrss would also count the pages the
  // child shared with this process between fork and exec.
  long PeakResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }

  // Reads what is left until the terminal closes; the exit status, or -1 when the
  // program did not end normally within the deadline.
  int Finish() {
    const Clock::time_point give_up = Clock::now() + kDeadline;
    char buffer[16384];
    while (Clock::now() < give_up) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
    }
    int status = 0;
    for (int tries = 0; tries < 100; ++tries) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  Clock::time_point started_;
};

struct FirstScreen {
  double ms = 0;        // fork to the last byte of the first screen
  double rss_mib = 0;   // VmHWM while waiting for the first key
  double down_ms = 0;   // Down on the directory menu to the last byte of its redraw
};

// One run of a program to its first screen; quaylot also moves the highlight once.
std::optional<FirstScreen> RunToFirstScreen(const std::string& binary, const DemoBoard& board, bool is_quaylot,
                                            std::string& error) {
  PtyChild child(binary, board.Path(), ChildEnvironment(board));
  FirstScreen result;
  const PtyChild::Burst first = child.ReadBurst(is_quaylot ? kQuaylotTitle : kReferenceLastRow);
  if (!first.complete) {
    error = binary + " showed no complete first screen";
    return std::nullopt;
  }
  result.ms = Ms(first.last - child.Started());
  result.rss_mib = static_cast<double>(child.PeakResidentKiB()) / 1024.0;
  if (is_quaylot) {
    const Clock::time_point sent = Clock::now();
    child.Send(kDown);
    const PtyChild::Burst moved = child.ReadBurst("");
    if (!moved.complete) {
      error = "quaylot did not answer Down";
      return std::nullopt;
    }
    result.down_ms = Ms(moved.last - sent);
  }
  child.Send(is_quaylot ? kEscape : "q");
  if (child.Finish() != 0) {
    error = binary + " did not end with exit code 0";
    return std::nullopt;
  }
  return result;
}

// Start-up of quaylot and of the tiny ncurses program, alternating so that neither
// profits from going second; medians over the iterations.
bool ProgramsBuilt(benchmark::State& state) {
  if (*QUAYLOT_BINARY != '\0' && *TINY_CURSES_SCREEN_BINARY != '\0') return true;
  state.SkipWithError("this build has no quaylot program");
  return false;
}

void BM_FirstScreenThroughTerminal(benchmark::State& state) {
  if (!ProgramsBuilt(state)) return;
  const DemoBoard board;
  std::vector<double> quaylot_ms, reference_ms, down_ms;
  double quaylot_rss = 0, reference_rss = 0;
  std::string error;
  bool quaylot_first = true;
  for (auto _ : state) {
    std::optional<FirstScreen> quaylot, reference;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == quaylot_first) {
        quaylot = RunToFirstScreen(QUAYLOT_BINARY, board, true, error);
      } else {
        reference = RunToFirstScreen(TINY_CURSES_SCREEN_BINARY, board, false, error);
      }
    }
    quaylot_first = !quaylot_first;
    if (!quaylot || !reference) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(quaylot->ms / 1000.0);
    quaylot_ms.push_back(quaylot->ms);
    reference_ms.push_back(reference->ms);
    down_ms.push_back(quaylot->down_ms);
    quaylot_rss = std::max(quaylot_rss, quaylot->rss_mib);
    reference_rss = std::max(reference_rss, reference->rss_mib);
  }
  state.counters["first_screen_ms"] = Median(quaylot_ms);
  state.counters["reference_first_screen_ms"] = Median(reference_ms);
  state.counters["menu_down_ms"] = Median(down_ms);
  state.counters["peak_rss_MiB"] = quaylot_rss;
  state.counters["reference_peak_rss_MiB"] = reference_rss;
}
BENCHMARK(BM_FirstScreenThroughTerminal)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- The floor: what repainting just the changed cells costs on an xterm.

struct Snapshot {
  std::array<quaylot::Cell, quaylot::kScreenColumns * quaylot::kScreenRows> cells{};
  int column = 1, row = 1;

  const quaylot::Cell& At(int c, int r) const {
    return cells[static_cast<std::size_t>((r - 1) * quaylot::kScreenColumns + (c - 1))];
  }
};

Snapshot Take(const quaylot::Screen& screen) {
  Snapshot shot;
  for (int r = 1; r <= quaylot::kScreenRows; ++r)
    for (int c = 1; c <= quaylot::kScreenColumns; ++c)
      shot.cells[static_cast<std::size_t>((r - 1) * quaylot::kScreenColumns + (c - 1))] = screen.At(c, r);
  shot.column = std::clamp(screen.CursorColumn(), 1, quaylot::kScreenColumns);
  shot.row = std::clamp(screen.CursorRow(), 1, quaylot::kScreenRows);
  return shot;
}

std::size_t Digits(int n) { return n >= 10 ? 2 : 1; }

// ESC [ row ; column H
std::size_t CursorPositionBytes(int column, int row) { return 4 + Digits(row) + Digits(column); }

// The shortest SGR (ESC [ ... m) that takes the terminal from `from` to `to`, with the
// PC colours as the 16 xterm colours (30-37 and 90-97, backgrounds 40-47) and blink as
// 5 / 25: only the parts that change, or a reset and everything `to` needs.
std::size_t SgrBytes(std::optional<std::uint8_t> from, std::uint8_t to) {
  const bool blink = (to & 0x80) != 0;
  const std::size_t reset_form = 1 + 3 + 3 + (blink ? 2 : 0);  // 0;fg;bg[;5]
  std::size_t params = reset_form;
  if (from) {
    if (*from == to) return 0;
    std::vector<std::size_t> changes;
    if ((*from & 0x0F) != (to & 0x0F)) changes.push_back(2);
    if ((*from & 0x70) != (to & 0x70)) changes.push_back(2);
    if ((*from & 0x80) != (to & 0x80)) changes.push_back(blink ? 1 : 2);
    std::size_t delta = changes.size() - 1;  // the semicolons
    for (std::size_t part : changes) delta += part;
    params = std::min(params, delta);
  }
  return 2 + params + 1;
}

// An ideal renderer: for every maximal run of changed cells on a row, one cursor
// placement, an SGR wherever the attribute changes, and the glyphs' UTF-8; then the
// cursor to its place. It remembers the attribute it left the terminal in.
class FloorRenderer {
 public:
  // The bytes to turn `before` (nothing: a terminal of unknown content) into `after`.
  std::size_t Update(const Snapshot* before, const Snapshot& after) {
    std::size_t bytes = 0;
    for (int r = 1; r <= quaylot::kScreenRows; ++r) {
      bool in_run = false;
      for (int c = 1; c <= quaylot::kScreenColumns; ++c) {
        const quaylot::Cell& cell = after.At(c, r);
        const bool changed = before == nullptr || !SameLook(before->At(c, r), cell);
        if (!changed) {
          in_run = false;
          continue;
        }
        if (!in_run) bytes += CursorPositionBytes(c, r);
        in_run = true;
        bytes += SgrBytes(attr_, cell.attr);
        attr_ = cell.attr;
        bytes += quaylot::Cp437ToUtf8(cell.ch).size();
      }
    }
    return bytes + CursorPositionBytes(after.column, after.row);
  }

 private:
  // Bytes 0 and 32 both show a blank.
  static bool SameLook(const quaylot::Cell& a, const quaylot::Cell& b) {
    return a.attr == b.attr && quaylot::Cp437ToUnicode(a.ch) == quaylot::Cp437ToUnicode(b.ch);
  }

  std::optional<std::uint8_t> attr_;
};

struct Key {
  const char* name;
  std::string_view terminal;   // what the pseudo-terminal is sent
  std::vector<std::uint8_t> pc;  // what the memory console is given
};

// Down and back on the directory menu, Enter on the first directory, Down and PgDn on
// its file menu.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"menu_down", kDown, {0, quaylot::scan::kDown}},
      {"menu_up", kUp, {0, quaylot::scan::kUp}},
      {"enter", kEnter, {13}},
      {"down", kDown, {0, quaylot::scan::kDown}},
      {"pgdn", kPageDown, {0, quaylot::scan::kPgDn}},
  };
  return keys;
}

// The screen model before the first key and after each key, from the same program on
// the memory console.
std::vector<Snapshot> ModelScreens(const DemoBoard& board) {
  const std::string old_cwd = std::filesystem::current_path().string();
  if (chdir(board.Path().c_str()) != 0) throw std::runtime_error("cannot enter the board");
  const char* old_drive = std::getenv("QUAYLOT_DRIVE_C");
  const std::string saved_drive = old_drive != nullptr ? old_drive : "";
  setenv("QUAYLOT_DRIVE_C", board.DriveC().c_str(), 1);

  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  std::vector<int> boundaries;  // the read counts at which a new key starts
  int reads = 0;
  for (const Key& key : Keys()) {
    boundaries.push_back(reads + 1);
    for (std::uint8_t byte : key.pc) console.Key(byte);
    reads += static_cast<int>(key.pc.size());
  }
  boundaries.push_back(reads + 1);
  std::vector<Snapshot> shots;
  int read = 0;
  console.OnKeyRead([&] {
    ++read;
    if (std::find(boundaries.begin(), boundaries.end(), read) != boundaries.end()) shots.push_back(Take(console.screen()));
  });
  try {
    quaylot::RunQuaylot(program);
  } catch (const quaylot::KeysExhausted&) {
  }
  if (old_drive != nullptr) {
    setenv("QUAYLOT_DRIVE_C", saved_drive.c_str(), 1);
  } else {
    unsetenv("QUAYLOT_DRIVE_C");
  }
  if (chdir(old_cwd.c_str()) != 0) throw std::runtime_error("cannot go back");
  if (shots.size() != Keys().size() + 1) throw std::runtime_error("quaylot stopped before the keys were used");
  return shots;
}

// The bytes quaylot writes for each key, in a pseudo-terminal on a fresh board.
std::vector<std::size_t> TerminalBytes(const DemoBoard& board, double& down_ms, double& file_menu_rss_mib,
                                       std::string& error) {
  PtyChild child(QUAYLOT_BINARY, board.Path(), ChildEnvironment(board));
  if (!child.ReadBurst(kQuaylotTitle).complete) {
    error = "quaylot showed no first screen";
    return {};
  }
  std::vector<std::size_t> bytes;
  for (const Key& key : Keys()) {
    const Clock::time_point sent = Clock::now();
    child.Send(key.terminal);
    const PtyChild::Burst burst = child.ReadBurst("");
    if (!burst.complete) {
      error = std::string("quaylot did not answer ") + key.name;
      return {};
    }
    if (std::string_view(key.name) == "down") down_ms = Ms(burst.last - sent);
    bytes.push_back(burst.bytes.size());
  }
  file_menu_rss_mib = static_cast<double>(child.PeakResidentKiB()) / 1024.0;
  // Esc back to the directory menu, Esc again to quit.
  child.Send(kEscape);
  if (!child.ReadBurst("").complete) {
    error = "quaylot did not go back to the directory menu";
    return {};
  }
  child.Send(kEscape);
  if (child.Finish() != 0) {
    error = "quaylot did not end with exit code 0";
    return {};
  }
  return bytes;
}

void BM_KeyBytesAgainstFloor(benchmark::State& state) {
  if (!ProgramsBuilt(state)) return;
  std::vector<std::vector<double>> sent(Keys().size()), floor(Keys().size());
  std::vector<double> down_ms;
  double file_menu_rss = 0;
  std::string error;
  for (auto _ : state) {
    // Separate boards, so that neither run can change what the other loads.
    const DemoBoard model_board, terminal_board;
    const std::vector<Snapshot> shots = ModelScreens(model_board);
    FloorRenderer renderer;
    renderer.Update(nullptr, shots[0]);
    double key_ms = 0, rss = 0;
    const std::vector<std::size_t> bytes = TerminalBytes(terminal_board, key_ms, rss, error);
    if (bytes.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (std::size_t k = 0; k < Keys().size(); ++k) {
      floor[k].push_back(static_cast<double>(renderer.Update(&shots[k], shots[k + 1])));
      sent[k].push_back(static_cast<double>(bytes[k]));
    }
    state.SetIterationTime(key_ms / 1000.0);
    down_ms.push_back(key_ms);
    file_menu_rss = std::max(file_menu_rss, rss);
  }
  for (std::size_t k = 0; k < Keys().size(); ++k) {
    const std::string name = Keys()[k].name;
    const double bytes = Median(sent[k]), least = Median(floor[k]);
    state.counters[name + "_bytes"] = bytes;
    state.counters[name + "_floor_bytes"] = least;
    state.counters[name + "_ratio"] = least > 0 ? bytes / least : 0;
  }
  state.counters["down_ms"] = Median(down_ms);
  state.counters["file_menu_peak_rss_MiB"] = file_menu_rss;
}
BENCHMARK(BM_KeyBytesAgainstFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
