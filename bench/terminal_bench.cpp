// SPDX-License-Identifier: MIT
// The real quaylot in a pseudo-terminal (80x25, xterm-256color, UTF-8) on the sample
// board: start-up to the first complete directory screen next to a tiny ncurses program
// run the same way, the resident memory of both while they wait for a key, the bytes
// quaylot writes to the terminal for single keys and for a burst of keys, against
// Midnight Commander doing the same in its file panel and against a floor: the least
// that any program could send for the cells that changed, with every means xterm
// offers. The pseudo-terminal answers cursor position requests as xterm does.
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
#include "support/pty_child.h"
#include "support/terminal_model.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

#ifndef MC_BINARY
#define MC_BINARY "/usr/bin/mc"
#endif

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

// A program in a pseudo-terminal that answers cursor position requests as xterm would.
class PtyChild : public quaylot::testing::PtyChild {
 public:
  PtyChild(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env)
      : quaylot::testing::PtyChild(args, cwd, env) {
    AnswerWith([this](std::string_view bytes) { return terminal_.Feed(bytes); });
  }

 private:
  quaylot::testing::TerminalModel terminal_{true};  // xterm repeats any glyph with REP
};

struct FirstScreen {
  double ms = 0;        // fork to the last byte of the first screen
  double rss_mib = 0;   // VmHWM while waiting for the first key
  double down_ms = 0;   // Down on the directory menu to the last byte of its redraw
};

// One run of a program to its first screen; quaylot also moves the highlight once.
std::optional<FirstScreen> RunToFirstScreen(const std::string& binary, const DemoBoard& board, bool is_quaylot,
                                            std::string& error) {
  PtyChild child({binary}, board.Path(), ChildEnvironment(board));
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

// ---- The floor: the least any program could send for the cells that changed.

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

std::size_t Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// A lower bound on the bytes that turn `before` (nothing: a screen of unknown content)
// into `after` on an xterm, whatever a program does: each run of changed cells that
// look alike costs the least of its glyphs, one glyph and a repeat (REP), and for
// blanks an erase (ECH, or EL to the end of the row); a move or a rewritten cell costs
// at least a byte wherever writing does not go on where it stopped; every look needed
// beyond one costs at least a one-parameter SGR (4 bytes), in whatever order the runs
// are written; and a block of rows that only moved up or down may come from a scroll
// region (DECSTBM, a move, the scroll, DECSTBM again) instead.
class Floor {
 public:
  static std::size_t Bytes(const Snapshot* before, const Snapshot& after) {
    std::size_t best = Plain(before, after);
    if (before == nullptr) return best;
    for (int shift = 1; shift < quaylot::kScreenRows; ++shift) {
      for (int up : {1, -1}) {
        // Maximal blocks of rows that a scroll by `shift` would bring into place.
        int r = 1;
        while (r <= quaylot::kScreenRows) {
          if (!Moved(*before, after, r, up * shift)) {
            ++r;
            continue;
          }
          int last = r;
          while (last + 1 <= quaylot::kScreenRows && Moved(*before, after, last + 1, up * shift)) ++last;
          const int top = up > 0 ? r : r - shift, bottom = up > 0 ? last + shift : last;
          best = std::min(best, ScrollBytes(top, bottom, shift) + Plain(Scrolled(*before, top, bottom, up * shift), after, {-1, -1}));
          r = last + 1;
        }
      }
    }
    return best;
  }

 private:
  // What the screen shows in this respect: blanks only their background.
  struct Look {
    char32_t glyph;
    std::uint8_t attr;
    bool known;
  };
  static Look LookOf(const quaylot::Cell& cell) {
    const char32_t glyph = quaylot::Cp437ToUnicode(cell.ch);
    return {glyph, static_cast<std::uint8_t>(glyph == U' ' ? cell.attr & 0x70 : cell.attr), true};
  }
  static bool Same(const Look& a, const Look& b) { return a.known && b.known && a.glyph == b.glyph && a.attr == b.attr; }
  // Whether a cell that shows `shown` needs nothing to show `want`; a row scrolled in
  // (attr 0xFF) is blank in whatever background suits.
  static bool Unchanged(const Look& shown, const Look& want) {
    return Same(shown, want) || (shown.known && shown.attr == 0xFF && want.glyph == U' ');
  }
  using Looks = std::array<Look, quaylot::kScreenColumns * quaylot::kScreenRows>;
  static Looks LooksOf(const Snapshot* shot) {
    Looks looks{};
    for (std::size_t i = 0; i < looks.size(); ++i) looks[i] = shot ? LookOf(shot->cells[i]) : Look{U' ', 0, false};
    return looks;
  }
  static const Look& At(const Looks& looks, int c, int r) {
    return looks[static_cast<std::size_t>((r - 1) * quaylot::kScreenColumns + (c - 1))];
  }

  // Whether row r of `after` is row r + shift of `before`, and shows something.
  static bool Moved(const Snapshot& before, const Snapshot& after, int r, int shift) {
    const int from = r + shift;
    if (from < 1 || from > quaylot::kScreenRows) return false;
    bool blank = true;
    for (int c = 1; c <= quaylot::kScreenColumns; ++c) {
      if (!Same(LookOf(before.At(c, from)), LookOf(after.At(c, r)))) return false;
      blank = blank && LookOf(after.At(c, r)).glyph == U' ';
    }
    return !blank;
  }

  static Looks Scrolled(const Snapshot& before, int top, int bottom, int shift) {
    Looks looks = LooksOf(&before);
    const Looks old = looks;
    for (int r = top; r <= bottom; ++r) {
      const int from = r + shift;
      for (int c = 1; c <= quaylot::kScreenColumns; ++c) {
        Look& look = looks[static_cast<std::size_t>((r - 1) * quaylot::kScreenColumns + (c - 1))];
        // Rows scrolled in are blank in a background of the program's choosing.
        look = from >= top && from <= bottom ? At(old, c, from) : Look{U' ', 0xFF, true};
      }
    }
    return looks;
  }

  // ESC [ t ; b r, the cursor to the edge (a byte at least), the scroll (LF or RI
  // repeated, or SU/SD), ESC [ r.
  static std::size_t ScrollBytes(int top, int bottom, int shift) {
    return (4 + Digits(top) + Digits(bottom)) + 1 + std::min<std::size_t>(shift, 3 + Digits(shift)) + 3;
  }

  static std::size_t Plain(const Snapshot* before, const Snapshot& after) {
    return Plain(LooksOf(before), after, before ? std::make_pair(before->column, before->row) : std::make_pair(-1, -1));
  }

  // `at`: where the cursor starts (-1: unknown).
  static std::size_t Plain(const Looks& before, const Snapshot& after, std::pair<int, int> at) {
    const Looks want = LooksOf(&after);
    std::size_t bytes = 0;
    std::vector<std::uint8_t> styles, backgrounds;  // looks the runs need
    std::vector<std::pair<int, int>> run_ends;      // where writing stops after each run
    int runs = 0;
    for (int r = 1; r <= quaylot::kScreenRows; ++r) {
      int c = 1;
      while (c <= quaylot::kScreenColumns) {
        const Look& look = At(want, c, r);
        if (Unchanged(At(before, c, r), look)) {
          ++c;
          continue;
        }
        // The run: every cell from here that should look the same, up to the last
        // that changed (an erase or a repeat covers the unchanged ones between).
        int n = 1, changed_cells = 1, gaps = 0;
        for (int k = c + 1; k <= quaylot::kScreenColumns && Same(At(want, k, r), look); ++k) {
          if (Unchanged(At(before, k, r), look)) continue;
          if (Unchanged(At(before, k - 1, r), look)) ++gaps;
          ++changed_cells;
          n = k - c + 1;
        }
        const std::size_t glyph = quaylot::Cp437ToUtf8(after.At(c, r).ch).size();
        // Writing the glyphs passes each gap with a move or by writing it again: a byte
        // at least.
        std::size_t cost = std::min<std::size_t>(glyph * changed_cells + gaps, glyph + (n > 1 ? 3 + Digits(n - 1) : 0));
        if (look.glyph == U' ') {
          cost = std::min<std::size_t>(cost, 3 + Digits(n));
          bool to_end = true;
          for (int k = c + n; k <= quaylot::kScreenColumns && to_end; ++k) to_end = At(want, k, r).glyph == U' ' && At(want, k, r).attr == look.attr;
          if (to_end) cost = std::min<std::size_t>(cost, 3);
          backgrounds.push_back(look.attr);
        } else {
          styles.push_back(look.attr);
        }
        if (at != std::make_pair(c, r)) bytes += 1;
        bytes += cost;
        at = {c + n, r};
        run_ends.push_back(at);
        ++runs;
        c += n;
      }
    }
    std::sort(styles.begin(), styles.end());
    styles.erase(std::unique(styles.begin(), styles.end()), styles.end());
    std::size_t needs = styles.size();
    for (std::uint8_t bg : backgrounds) {
      const bool covered = std::any_of(styles.begin(), styles.end(), [&](std::uint8_t s) { return (s & 0x70) == bg; });
      if (!covered) {
        styles.push_back(bg);  // a style of that background, counted once
        ++needs;
      }
    }
    if (needs > 1) bytes += 4 * (needs - 1);
    // The cursor to its place, unless some run ends there.
    const std::pair<int, int> cursor{after.column, after.row};
    if (runs == 0 || std::find(run_ends.begin(), run_ends.end(), cursor) == run_ends.end()) bytes += 1;
    return bytes;
  }
};

struct Key {
  const char* name;
  std::string terminal;          // what the pseudo-terminal is sent
  std::vector<std::uint8_t> pc;  // what the memory console is given
};

// Down and back on the directory menu, Enter on the first directory, Down and PgDn on
// its file menu.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"menu_down", std::string(kDown), {0, quaylot::scan::kDown}},
      {"menu_up", std::string(kUp), {0, quaylot::scan::kUp}},
      {"enter", std::string(kEnter), {13}},
      {"down", std::string(kDown), {0, quaylot::scan::kDown}},
      {"pgdn", std::string(kPageDown), {0, quaylot::scan::kPgDn}},
  };
  return keys;
}

// A held Down over a slow link: 100 of them arrive at once.
constexpr int kBurstKeys = 100;

// Enter on a directory whose list is long, then the burst.
const std::vector<Key>& BurstKeys() {
  static const std::vector<Key> keys = [] {
    Key burst{"burst", "", {}};
    for (int i = 0; i < kBurstKeys; ++i) {
      burst.terminal += kDown;
      burst.pc.push_back(0);
      burst.pc.push_back(quaylot::scan::kDown);
    }
    return std::vector<Key>{{"enter", std::string(kEnter), {13}}, burst};
  }();
  return keys;
}

// The sample board with a first directory of 150 files, each in the list.
class LongBoard : public DemoBoard {
 public:
  LongBoard() {
    const std::string dir = DriveC() + "/bbs/utils";
    std::string list;
    for (int i = 1; i <= 150; ++i) {
      const std::string name = "FILE" + std::to_string(1000 + i).substr(1) + ".ZIP";
      std::ofstream(dir + "/" + name) << std::string(static_cast<std::size_t>(i * 37), 'x');
      list += name + "  A file of the long list, number " + std::to_string(i) + "\r\n";
    }
    std::ofstream(dir + "/FILES.BBS", std::ios::binary) << list;
  }
  std::string Directory() const { return DriveC() + "/bbs/utils"; }
};

// The screen model before the first key and after each key, from the same program on
// the memory console.
std::vector<Snapshot> ModelScreens(const DemoBoard& board, const std::vector<Key>& keys) {
  const std::string old_cwd = std::filesystem::current_path().string();
  if (chdir(board.Path().c_str()) != 0) throw std::runtime_error("cannot enter the board");
  const char* old_drive = std::getenv("QUAYLOT_DRIVE_C");
  const std::string saved_drive = old_drive != nullptr ? old_drive : "";
  setenv("QUAYLOT_DRIVE_C", board.DriveC().c_str(), 1);

  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  std::vector<int> boundaries;  // the read counts at which a new key starts
  int reads = 0;
  for (const Key& key : keys) {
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
  if (shots.size() != keys.size() + 1) throw std::runtime_error("quaylot stopped before the keys were used");
  return shots;
}

// The bytes quaylot writes for each key, in a pseudo-terminal on a fresh board.
std::vector<std::size_t> TerminalBytes(const DemoBoard& board, const std::vector<Key>& keys, double& down_ms,
                                       double& file_menu_rss_mib, std::string& error) {
  PtyChild child({QUAYLOT_BINARY}, board.Path(), ChildEnvironment(board));
  if (!child.ReadBurst(kQuaylotTitle).complete) {
    error = "quaylot showed no first screen";
    return {};
  }
  std::vector<std::size_t> bytes;
  for (const Key& key : keys) {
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
    const std::vector<Snapshot> shots = ModelScreens(model_board, Keys());
    double key_ms = 0, rss = 0;
    const std::vector<std::size_t> bytes = TerminalBytes(terminal_board, Keys(), key_ms, rss, error);
    if (bytes.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (std::size_t k = 0; k < Keys().size(); ++k) {
      floor[k].push_back(static_cast<double>(Floor::Bytes(&shots[k], shots[k + 1])));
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

// The burst on the long list: what quaylot writes for it, against the floor for the
// change from the screen before it to the screen after it.
void BM_KeyBurst(benchmark::State& state) {
  if (!ProgramsBuilt(state)) return;
  std::vector<double> sent, floor;
  std::string error;
  for (auto _ : state) {
    const LongBoard model_board, terminal_board;
    const std::vector<Snapshot> shots = ModelScreens(model_board, BurstKeys());
    double key_ms = 0, rss = 0;
    const std::vector<std::size_t> bytes = TerminalBytes(terminal_board, BurstKeys(), key_ms, rss, error);
    if (bytes.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(key_ms / 1000.0 + 1e-6);
    sent.push_back(static_cast<double>(bytes[1]));
    floor.push_back(static_cast<double>(Floor::Bytes(&shots[1], shots[2])));
  }
  state.counters["burst_bytes"] = Median(sent);
  state.counters["burst_floor_bytes"] = Median(floor);
}
BENCHMARK(BM_KeyBurst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Midnight Commander, the peer for the bytes a key costs: Down and PgDn in its file
// panel on the long list's directory, one at a time, then the same burst.
void BM_MidnightCommanderKeys(benchmark::State& state) {
  if (access(MC_BINARY, X_OK) != 0) {
    state.SkipWithError("Midnight Commander is not installed (apt-get install mc)");
    return;
  }
  std::vector<double> down, pgdn, burst;
  for (auto _ : state) {
    const LongBoard board;
    const quaylot::testing::TempDir home;
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + home.Path(), "SHELL=/bin/sh",
                                    "MC_SKIN=default"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    // No subshell, no mouse: only the panels.
    PtyChild child({MC_BINARY, "-u", "-d", board.Directory(), board.Directory()}, board.Directory(), env);
    constexpr milliseconds kPeerQuiet{150};
    if (child.ReadBurst("", milliseconds(400)).bytes.empty()) {
      state.SkipWithError("mc showed no screen");
      return;
    }
    auto key = [&](std::string_view bytes) {
      child.Send(bytes);
      return static_cast<double>(child.ReadBurst("", kPeerQuiet).bytes.size());
    };
    std::vector<double> downs;
    for (int i = 0; i < 5; ++i) downs.push_back(key(kDown));
    down.push_back(Median(downs));
    pgdn.push_back(key(kPageDown));
    key("\x1b[1~");  // Home: the burst starts at the top, as quaylot's does
    std::string keys;
    for (int i = 0; i < kBurstKeys; ++i) keys += kDown;
    burst.push_back(key(keys));
    state.SetIterationTime(1e-3);
  }
  state.counters["mc_down_bytes"] = Median(down);
  state.counters["mc_pgdn_bytes"] = Median(pgdn);
  state.counters["mc_burst_bytes"] = Median(burst);
}
BENCHMARK(BM_MidnightCommanderKeys)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
