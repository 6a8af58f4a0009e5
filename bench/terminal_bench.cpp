// SPDX-License-Identifier: MIT
// The real quaylot in a pseudo-terminal (80x25, xterm-256color, UTF-8): start-up to the
// first complete directory screen on boards of 4 and of 500 areas, next to a tiny
// ncurses program and a bare program (the harness's own cost, taken off both) run the
// same way in the same place; the resident memory of quaylot and the tiny program while
// they wait for a key; the bytes quaylot writes to the terminal for single keys and for a
// burst of keys on the sample board's short list and on a list of 150 entries, against
// Midnight Commander doing the same in its file panel on the same directory and against
// a floor: the least that any program could send for the cells that changed, with every
// means xterm offers. The pseudo-terminal answers cursor position requests as xterm does.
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
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "interleaved_rounds.h"
#include "name_spelling.h"
#include "text/cp437.h"
#include "console/memory_console.h"
#include "settled_board.h"
#include "state/program.h"
#include "support/pty_child.h"
#include "support/terminal_model.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

#ifndef MC_BINARY
#define MC_BINARY "/usr/bin/mc"
#endif

// Without the quaylot program in this build there is nothing to run.
#if !defined(QUAYLOT_BINARY) || !defined(TINY_CURSES_SCREEN_BINARY) || !defined(BARE_TERMINAL_PROGRAM)
#define QUAYLOT_BINARY ""
#define TINY_CURSES_SCREEN_BINARY ""
#define BARE_TERMINAL_PROGRAM ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using quaylot::bench::Median;
using quaylot::bench::Spelling;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The keys as an xterm sends them once curses has switched on keypad transmit mode.
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kUp = "\x1bOA";
constexpr std::string_view kPageDown = "\x1b[6~";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEscape = "\x1b";

// Texts that arrive late in the first screen of each program.
constexpr std::string_view kQuaylotTitle = "File Area Manager";
constexpr std::string_view kReferenceLastRow = "END OF SCREEN";
constexpr std::string_view kBareReady = "READY";

// A board in a directory of its own, with drive C: in it and a home of its own.
class Board {
 public:
  Board() { dir_.MakeDir("home"); }
  virtual ~Board() = default;
  std::string Path() const { return dir_.Path("board"); }
  std::string DriveC() const { return dir_.Path("board/c"); }
  std::string Home() const { return dir_.Path("home"); }

 protected:
  quaylot::testing::TempDir dir_;
};

// The sample board as `make demo` lays it out: four areas and SALE, in lower case on
// disk.
class DemoBoard : public Board {
 public:
  DemoBoard() {
    const std::string command = std::string(QUAYLOT_SOURCE_DIR) + "/tools/make-demo-board " +
                                quaylot::testing::ShellQuote(Path()) + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-demo-board failed");
  }
};

// A board of `areas` areas and SALE, C:\AREA001 and on, each with a short list, spelt on
// disk as `spelling` says.
class AreasBoard : public Board {
 public:
  AreasBoard(int areas, Spelling spelling) {
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (int a = 0; a <= areas; ++a) {
      char name[16];
      std::snprintf(name, sizeof name, "AREA%03d", a + 1);
      const std::string listed = a == areas ? "SALE" : name;
      config += std::string(a == areas ? "SALEDIR" : "SYSDIR") + " C:\\" + listed + "\r\n";
      dir_.Write("board/c/" + quaylot::bench::SpeltOnDisk(listed, spelling, a) + "/FILES.BBS",
                 " Files of " + listed + "\r\nFILE1.ZIP    A file\r\n");
    }
    dir_.Write("board/QLT.DAT", config);
  }
};

// A fresh, known environment: nothing from ours (LC_ALL, QUAYLOT, HOME) changes what the
// program shows or where it keeps its state.
std::vector<std::string> ChildEnvironment(const Board& board) {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + board.DriveC(),
                                  "HOME=" + board.Home()};
  for (const char* name : {"PATH", "TERMINFO", "TERMINFO_DIRS"}) {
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

enum class Contender { kQuaylot, kTinyCurses, kBare };

// One run of a program to its first screen; quaylot also moves the highlight once.
// Throws when the program does not get there or does not end well.
FirstScreen RunToFirstScreen(Contender which, const Board& board) {
  const std::string binary = which == Contender::kQuaylot      ? QUAYLOT_BINARY
                             : which == Contender::kTinyCurses ? TINY_CURSES_SCREEN_BINARY
                                                             : BARE_TERMINAL_PROGRAM;
  PtyChild child({binary}, board.Path(), ChildEnvironment(board));
  FirstScreen result;
  const PtyChild::Burst first = child.ReadBurst(which == Contender::kQuaylot      ? kQuaylotTitle
                                                : which == Contender::kTinyCurses ? kReferenceLastRow
                                                                                : kBareReady);
  if (!first.complete) throw std::runtime_error(binary + " showed no complete first screen");
  result.ms = Ms(first.last - child.Started());
  result.rss_mib = static_cast<double>(child.PeakResidentKiB()) / 1024.0;
  if (which == Contender::kQuaylot) {
    const Clock::time_point sent = Clock::now();
    child.Send(kDown);
    const PtyChild::Burst moved = child.ReadBurst("");
    if (!moved.complete) throw std::runtime_error("quaylot did not answer Down");
    result.down_ms = Ms(moved.last - sent);
  }
  child.Send(which == Contender::kQuaylot ? kEscape : "q");
  if (child.Finish() != 0) throw std::runtime_error(binary + " did not end with exit code 0");
  return result;
}

bool ProgramsBuilt(benchmark::State& state) {
  if (*QUAYLOT_BINARY != '\0' && *TINY_CURSES_SCREEN_BINARY != '\0' && *BARE_TERMINAL_PROGRAM != '\0') return true;
  state.SkipWithError("this build has no quaylot program");
  return false;
}

// Start-up of quaylot, of the tiny ncurses program and of the bare program, in turn
// every round, on the sample board (range 0 is 0) or on a board of range(0) areas spelt
// as range(1) says. The harness's own cost, the bare program's median time, is taken off
// the other two's medians, whose ratio is the figure: the difference of two short times
// is too noisy round by round on a shared machine to take it there.
void BM_FirstScreenThroughTerminal(benchmark::State& state) {
  if (!ProgramsBuilt(state)) return;
  std::unique_ptr<Board> board;
  if (state.range(0) == 0) {
    board = std::make_unique<DemoBoard>();
  } else {
    board = std::make_unique<AreasBoard>(static_cast<int>(state.range(0)), static_cast<Spelling>(state.range(1)));
  }
  quaylot::bench::WaitTillSettled();
  std::vector<double> down_ms;
  double quaylot_rss = 0, reference_rss = 0;
  const auto run = [&](Contender which) {
    const FirstScreen shown = RunToFirstScreen(which, *board);
    if (which == Contender::kQuaylot) {
      down_ms.push_back(shown.down_ms);
      quaylot_rss = std::max(quaylot_rss, shown.rss_mib);
    } else if (which == Contender::kTinyCurses) {
      reference_rss = std::max(reference_rss, shown.rss_mib);
    }
    return shown.ms / 1000.0;
  };
  quaylot::bench::RoundSeconds seconds;
  if (!quaylot::bench::RunRounds(state,
                                 {[&] { return run(Contender::kQuaylot); }, [&] { return run(Contender::kTinyCurses); },
                                  [&] { return run(Contender::kBare); }},
                                 seconds)) {
    return;
  }
  const double harness = Median(seconds[2]);
  const double quaylot_net = Median(seconds[0]) - harness, reference_net = Median(seconds[1]) - harness;
  std::vector<double> ratios;
  for (std::size_t round = 0; round < seconds[0].size(); ++round) {
    if (seconds[1][round] > seconds[2][round]) {
      ratios.push_back((seconds[0][round] - seconds[2][round]) / (seconds[1][round] - seconds[2][round]));
    }
  }
  quaylot::bench::SetMedianMs(state, "first_screen_ms", seconds[0]);
  quaylot::bench::SetMedianMs(state, "reference_first_screen_ms", seconds[1]);
  quaylot::bench::SetMedianMs(state, "harness_ms", seconds[2]);
  state.counters["first_screen_net_ms"] = quaylot_net * 1e3;
  state.counters["reference_net_ms"] = reference_net * 1e3;
  quaylot::bench::SetRatio(state, "ratio", ratios, quaylot_net / reference_net);
  state.counters["menu_down_ms"] = Median(down_ms);
  state.counters["peak_rss_MiB"] = quaylot_rss;
  state.counters["reference_peak_rss_MiB"] = reference_rss;
  state.SetLabel(state.range(0) == 0 ? "the sample board" : quaylot::bench::SpellingLabel(static_cast<Spelling>(state.range(1))));
}
BENCHMARK(BM_FirstScreenThroughTerminal)
    ->Args({0, static_cast<int>(Spelling::kLower)})
    ->Args({4, static_cast<int>(Spelling::kMixed)})
    ->Args({500, static_cast<int>(Spelling::kAsListed)})
    ->Args({500, static_cast<int>(Spelling::kLower)})
    ->Args({500, static_cast<int>(Spelling::kMixed)})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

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

// Single Downs on a file list: the figure is their median, the same for the peer.
constexpr int kSingleDowns = 5;

// Down and back on the directory menu, Enter on the first directory, Down a few times
// and PgDn on its file menu, as Midnight Commander is given them in its panel.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = [] {
    std::vector<Key> list = {
        {"menu_down", std::string(kDown), {0, quaylot::scan::kDown}},
        {"menu_up", std::string(kUp), {0, quaylot::scan::kUp}},
        {"enter", std::string(kEnter), {13}},
    };
    for (int i = 0; i < kSingleDowns; ++i) list.push_back({"down", std::string(kDown), {0, quaylot::scan::kDown}});
    list.push_back({"pgdn", std::string(kPageDown), {0, quaylot::scan::kPgDn}});
    return list;
  }();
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

// The sample board's first directory, whose list the file menu keys run on.
std::string FirstDirectory(const Board& board) { return board.DriveC() + "/bbs/utils"; }

// The sample board with a first directory of 150 files, each in the list.
class LongBoard : public DemoBoard {
 public:
  LongBoard() {
    const std::string dir = FirstDirectory(*this);
    std::string list;
    for (int i = 1; i <= 150; ++i) {
      const std::string name = "FILE" + std::to_string(1000 + i).substr(1) + ".ZIP";
      std::ofstream(dir + "/" + name) << std::string(static_cast<std::size_t>(i * 37), 'x');
      list += name + "  A file of the long list, number " + std::to_string(i) + "\r\n";
    }
    std::ofstream(dir + "/FILES.BBS", std::ios::binary) << list;
  }
};

// The board of the key benchmarks: the sample board as it is (range 0), or with the
// long list (range 1).
std::unique_ptr<Board> KeyBoard(const benchmark::State& state) {
  if (state.range(0) == 1) return std::make_unique<LongBoard>();
  return std::make_unique<DemoBoard>();
}

const char* KeyBoardLabel(const benchmark::State& state) {
  return state.range(0) == 1 ? "a list of 150 entries" : "the sample board's short list";
}

// The screen model before the first key and after each key, from the same program on
// the memory console.
std::vector<Snapshot> ModelScreens(const Board& board, const std::vector<Key>& keys) {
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

// The bytes quaylot writes for each key, in a pseudo-terminal on a fresh board; the
// median time of the single Downs.
std::vector<std::size_t> TerminalBytes(const Board& board, const std::vector<Key>& keys, double& down_ms,
                                       double& file_menu_rss_mib, std::string& error) {
  PtyChild child({QUAYLOT_BINARY}, board.Path(), ChildEnvironment(board));
  if (!child.ReadBurst(kQuaylotTitle).complete) {
    error = "quaylot showed no first screen";
    return {};
  }
  std::vector<std::size_t> bytes;
  std::vector<double> downs;
  for (const Key& key : keys) {
    const Clock::time_point sent = Clock::now();
    child.Send(key.terminal);
    const PtyChild::Burst burst = child.ReadBurst("");
    if (!burst.complete) {
      error = std::string("quaylot did not answer ") + key.name;
      return {};
    }
    if (std::string_view(key.name) == "down") downs.push_back(Ms(burst.last - sent));
    bytes.push_back(burst.bytes.size());
  }
  down_ms = Median(downs);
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

// Each key's bytes against the floor, on the sample board's short list or on the long
// list; each figure is the median of its key's presses over the iterations.
void BM_KeyBytesAgainstFloor(benchmark::State& state) {
  if (!ProgramsBuilt(state)) return;
  std::map<std::string, std::vector<double>> sent, floor;
  std::vector<double> down_ms;
  double file_menu_rss = 0;
  std::string error;
  for (auto _ : state) {
    // Separate boards, so that neither run can change what the other loads.
    const std::unique_ptr<Board> model_board = KeyBoard(state), terminal_board = KeyBoard(state);
    const std::vector<Snapshot> shots = ModelScreens(*model_board, Keys());
    double key_ms = 0, rss = 0;
    const std::vector<std::size_t> bytes = TerminalBytes(*terminal_board, Keys(), key_ms, rss, error);
    if (bytes.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (std::size_t k = 0; k < Keys().size(); ++k) {
      floor[Keys()[k].name].push_back(static_cast<double>(Floor::Bytes(&shots[k], shots[k + 1])));
      sent[Keys()[k].name].push_back(static_cast<double>(bytes[k]));
    }
    state.SetIterationTime(key_ms / 1000.0);
    down_ms.push_back(key_ms);
    file_menu_rss = std::max(file_menu_rss, rss);
  }
  for (const auto& [name, bytes_sent] : sent) {
    const double bytes = Median(bytes_sent), least = Median(floor[name]);
    state.counters[name + "_bytes"] = bytes;
    state.counters[name + "_floor_bytes"] = least;
    state.counters[name + "_ratio"] = least > 0 ? bytes / least : 0;
  }
  state.counters["down_ms"] = Median(down_ms);
  state.counters["file_menu_peak_rss_MiB"] = file_menu_rss;
  state.SetLabel(KeyBoardLabel(state));
}
BENCHMARK(BM_KeyBytesAgainstFloor)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
// panel on the directory of the short list (range 0) or of the long one (range 1), one
// at a time, then on the long one the same burst.
void BM_MidnightCommanderKeys(benchmark::State& state) {
  if (access(MC_BINARY, X_OK) != 0) {
    state.SkipWithError("Midnight Commander is not installed (apt-get install mc)");
    return;
  }
  std::vector<double> down, pgdn, burst;
  for (auto _ : state) {
    const std::unique_ptr<Board> board = KeyBoard(state);
    const std::string directory = FirstDirectory(*board);
    const quaylot::testing::TempDir home;
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + home.Path(), "SHELL=/bin/sh",
                                    "MC_SKIN=default"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    // No subshell, no mouse: only the panels.
    PtyChild child({MC_BINARY, "-u", "-d", directory, directory}, directory, env);
    constexpr milliseconds kPeerQuiet{150};
    if (child.ReadBurst("", milliseconds(400)).bytes.empty()) {
      state.SkipWithError("mc showed no screen");
      return;
    }
    auto key = [&](std::string_view bytes) {
      child.Send(bytes);
      return static_cast<double>(child.ReadBurst("", kPeerQuiet).bytes.size());
    };
    for (int i = 0; i < kSingleDowns; ++i) down.push_back(key(kDown));
    pgdn.push_back(key(kPageDown));
    if (state.range(0) == 1) {
      key("\x1b[1~");  // Home: the burst starts at the top, as quaylot's does
      std::string keys;
      for (int i = 0; i < kBurstKeys; ++i) keys += kDown;
      burst.push_back(key(keys));
    }
    state.SetIterationTime(1e-3);
  }
  state.counters["mc_down_bytes"] = Median(down);
  state.counters["mc_pgdn_bytes"] = Median(pgdn);
  if (!burst.empty()) state.counters["mc_burst_bytes"] = Median(burst);
  state.SetLabel(KeyBoardLabel(state));
}
BENCHMARK(BM_MidnightCommanderKeys)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
