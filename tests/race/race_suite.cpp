// SPDX-License-Identifier: MIT
// The race suite: the real quaylot saving its list again and again, each time after a
// change of a line of its own, while another program writes the same list at a random
// instant around the save; one kind of writer at a time, each on a fresh board. After
// every race the list (and the rescue files) are checked; one line per kind tells what
// came of it. Exit status 0 when nothing was lost or undone and every clash was rescued,
// 1 when something was, 2 when the suite itself could not run (its message says why).
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "race/race_run.h"
#include "race/race_writers.h"

namespace {

namespace fs = std::filesystem;
using quaylot::race::KindTally;
using quaylot::race::RaceOptions;

// Printed by PrintHelp on standard output and by Parse's refuse on standard error. An option added
// to Parse has to be added here and in PrintHelp's longer list by hand.
constexpr const char* kUsage =
    "usage: race_suite [--kinds KIND,...] [--races N] [--seed N] [--board DIR] [--writer-board DIR]\n"
    "                  [--quaylot PATH] [--quaylot-prefix 'CMD ...'] [--writer-prefix 'CMD ...'] [--keep] "
    "[--verbose]\n";

void PrintHelp() {
  std::printf("%s", kUsage);
  std::printf(
      "\n"
      "  --kinds            the writer kinds to race, in this order (default all):\n");
  // The names come from the same table that KnownKind searches and that Parse takes its default
  // from, so a kind added there appears in the help without a change here.
  for (const auto& kind : quaylot::race::WriterKinds())
    std::printf("                       %-14s %s\n", kind.name, kind.what);
  std::printf(
      "  --races N          races per kind (default 1000)\n"
      "  --seed N           the run's choices of changes, instants and tokens (default: the time)\n"
      "  --board DIR        make the boards in DIR, as Quaylot sees it (default: a temporary directory)\n"
      "  --writer-board DIR the same directory as the writers see it: another mount of a shared\n"
      "                     file system (default: the board's)\n"
      "  --quaylot PATH     the quaylot to race (default: the build's)\n"
      "  --quaylot-prefix   a command put in front of quaylot in its tmux pane (nsenter ..., unshare ...)\n"
      "  --writer-prefix    a command put in front of each writer and of the second quaylot\n"
      "  --keep             leave the boards and the Quaylots' state directories for a look\n"
      "  --verbose          a line for every race\n");
}

// Cuts the text at each comma and keeps empty pieces. For "lockf,editor" the first comma is at 5,
// so the next piece starts at 6; no further comma is found, min gives the size 12, and start
// becomes 13, which ends the loop. With "lockf," start is 6, equal to the size, so one more round
// adds an empty kind. The result therefore has at least one element, even for an empty text.
std::vector<std::string> SplitKinds(const std::string& text) {
  std::vector<std::string> kinds;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    kinds.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return kinds;
}

// The match is exact: case counts and blanks are not trimmed, so "lockf, editor" is looked up as
// "lockf" and " editor".
bool KnownKind(const std::string& name) {
  for (const auto& kind : quaylot::race::WriterKinds()) {
    if (name == kind.name) return true;
  }
  return false;
}

// The options; exits with 2 on a bad one.
RaceOptions Parse(int argc, char** argv) {
  RaceOptions options;
  options.quaylot = QUAYLOT_BINARY;
  options.race_writer = RACE_WRITER_BINARY;
  // The default differs from run to run. main prints the seed in its heading, so the same choices
  // can be asked for again with --seed, though the timing of the processes will still vary.
  options.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  bool board_given = false, writer_board_given = false;
  // Does not return, and the checks below rely on that: they have no else branch and go on as if
  // the value were good.
  const auto refuse = [](const std::string& what) {
    std::fprintf(stderr, "race_suite: %s\n%s", what.c_str(), kUsage);
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      PrintHelp();
      std::exit(0);
    }
    if (option == "--keep") {
      options.keep = true;
      continue;
    }
    if (option == "--verbose") {
      options.verbose = true;
      continue;
    }
    // From here on every option takes a value, so a last argument that gets this far is either an
    // option without one ("--races needs a value") or a stray word ("unknown argument foo").
    if (i + 1 >= argc) refuse(option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument " + option);
    // The next argument is taken whatever it looks like: "--board --keep" names a directory called
    // --keep and does not set keep.
    const std::string value = argv[++i];
    char* end = nullptr;
    if (option == "--kinds") {
      options.kinds = SplitKinds(value);
      for (const std::string& kind : options.kinds) {
        if (!KnownKind(kind)) refuse("unknown writer kind \"" + kind + "\"");
      }
    } else if (option == "--races") {
      const long races = std::strtol(value.c_str(), &end, 10);
      // An empty value gives 0 and an overflowing one LONG_MAX, so the range check refuses both;
      // "10x" stops at the x. The upper limit also makes the cast to int exact.
      if (*end != '\0' || races < 1 || races > 1000000) refuse("--races takes a number from 1 to 1000000");
      options.races = static_cast<int>(races);
    } else if (option == "--seed") {
      options.seed = std::strtoull(value.c_str(), &end, 10);
      // Emptiness needs its own test here, because strtoull turns an empty text into 0, which is a
      // valid seed.
      if (value.empty() || *end != '\0') refuse("--seed takes a number");
    } else if (option == "--board") {
      options.board = value;
      board_given = true;
    } else if (option == "--writer-board") {
      options.writer_board = value;
      writer_board_given = true;
    } else if (option == "--quaylot") {
      options.quaylot = value;
    } else if (option == "--quaylot-prefix") {
      options.quaylot_prefix = value;
    } else if (option == "--writer-prefix") {
      options.writer_prefix = value;
    } else {
      refuse("unknown option " + option);
    }
  }
  // Without --board, main makes a temporary board and sets both paths to it, so a writer board
  // given alone would be dropped without a word.
  if (writer_board_given && !board_given) refuse("--writer-board needs --board");
  // Empty only when --kinds was not given, as SplitKinds returns at least one piece.
  if (options.kinds.empty()) {
    for (const auto& kind : quaylot::race::WriterKinds()) options.kinds.push_back(kind.name);
  }
  // The path is tested as it stands, with no search of PATH: a bare name means a file in the
  // current directory.
  if (access(options.quaylot.c_str(), X_OK) != 0) refuse("cannot run " + options.quaylot);
  // An empty path means a default that main fills in later. Both directories are looked up by this
  // process, so the writers' mount must be visible from here too.
  for (const std::string* dir : {&options.board, &options.writer_board}) {
    if (!dir->empty() && !fs::is_directory(*dir)) refuse(*dir + " is no directory");
  }
  return options;
}

// mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and the
// pattern then holds the real path. The exception ends in main's catch, which returns 2.
std::string MakeTemporaryDir() {
  std::string pattern = (fs::temp_directory_path() / "qlt-races-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  return pattern;
}

// The widths must stay in step with the heading in main. The four write counts take 14+1+5+1+5+1+5
// = 32 columns, as many as the heading's text over them, which overruns its field of 30. ERROR
// hides FAIL in the last column, while in the exit status a failure comes first.
void PrintLine(const KindTally& tally) {
  char rescued[32];
  if (tally.clashes == 0)
    std::snprintf(rescued, sizeof rescued, "-");
  else
    std::snprintf(rescued, sizeof rescued, "%d of %d", tally.rescued, tally.clashes);
  std::printf("%-14s %6d %8d %5d %7d %7d %8d %9s %6d  %14d %5d %5d %5d %8.1f %7.1f %8.0f  %s\n", tally.kind.c_str(),
              tally.races, tally.written, tally.lost, tally.crossed, tally.undone, tally.clashes, rescued, tally.retries, tally.before,
              tally.early, tally.around, tally.after, tally.save_ms, tally.aim_ms, tally.seconds,
              !tally.error.empty() ? "ERROR"
              : tally.Failed()     ? "FAIL"
                                   : "ok");
  std::fflush(stdout);
}

// Only sets the atomic flag, since little else is allowed in a signal handler. main then leaves
// its loop and still reaches the clean-up.
void Stop(int) { quaylot::race::g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  RaceOptions options = Parse(argc, argv);
  // A closed output pipe then makes a write fail instead of killing the process before its
  // directories are removed.
  std::signal(SIGPIPE, SIG_IGN);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, Stop);

  std::string local, made;
  try {
    local = MakeTemporaryDir();
    options.local = local;
    if (options.board.empty()) {
      options.board = options.writer_board = local + "/boards";
      fs::create_directory(options.board);
    } else {
      // A directory of this run in the shared one, under the same name in both mounts.
      const std::string name = "qlt-races-" + std::to_string(getpid()) + "-" + std::to_string(options.seed % 100000);
      // Must come before options.board gets the run's own directory, or the name would be appended
      // twice to the writers' path.
      if (options.writer_board.empty()) options.writer_board = options.board;
      // Remembered so that the clean-up removes this directory alone and not the one the user
      // gave. It stays empty for a temporary board, which lies inside local.
      made = options.board + "/" + name;
      fs::create_directory(made);
      options.board = made;
      // Only the path is extended: the directory was just made through the other mount.
      options.writer_board += "/" + name;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "race_suite: %s\n", error.what());
    return 2;
  }

  std::printf("race suite: %d races per kind, seed %llu, boards in %s%s\n", options.races,
              static_cast<unsigned long long>(options.seed), options.board.c_str(),
              options.writer_board == options.board ? "" : (", writers in " + options.writer_board).c_str());
  std::printf(
      "each race: Quaylot changes a line (Alter, Ins, Del or Move) and saves with Esc; the writer's line lands a\n"
      "quarter of the time from 40 ms before the Esc to the aimed window, half in that window (from the aim before\n"
      "the list changes on disk, as timed without a writer, to 1 ms after), a quarter from there to 40 ms past the\n"
      "directory menu\n"
      "written: the writer's lines (quaylot: the second Quaylot's saves); lost: a line not in the list once, as\n"
      "written; undone: a race after which a Quaylot's lines were not as it saved them; rescued: clashes whose\n"
      "notice named a rescue file holding Quaylot's version; again: saves that did not go through at once (Esc\n"
      "again, the notice on standard error)\n"
      "crossed: a line of a writer that takes no lock, on the other node of a shared file system, found only by its\n"
      "end or behind NUL bytes: each node's O_APPEND goes to the end its own kernel knows, which may be before the\n"
      "other node's write (tools/cluster/FINDINGS.md): what the file system cannot promise, not counted as lost\n\n");
  std::printf("%-14s %6s %8s %5s %7s %7s %8s %9s %6s  %-30s %8s %7s %8s\n", "kind", "races", "written", "lost", "crossed", "undone",
              "clashes", "rescued", "again", "writes: before early aimed after", "save ms", "aim ms", "seconds");
  std::fflush(stdout);

  bool failed = false, broken = false;
  for (const std::string& kind : options.kinds) {
    if (quaylot::race::g_stop) break;
    const KindTally tally = quaylot::race::RunKind(options, kind, kind);
    PrintLine(tally);
    // Kept apart from broken: a kind that ends with an error may also have lost lines, and the
    // kinds after it are still raced.
    failed = failed || tally.Failed();
    if (!tally.error.empty()) {
      broken = true;
      std::fprintf(stderr, "%s: the suite could not go on: %s\n", kind.c_str(), tally.error.c_str());
    }
  }
  // Also true when the signal came during the last kind, so an interrupted run does not return 0.
  if (quaylot::race::g_stop) {
    std::fprintf(stderr, "race_suite: stopped\n");
    broken = true;
  }

  // With an error code, remove_all reports a failed removal here instead of throwing, and the exit
  // status stays that of the races.
  std::error_code error;
  if (options.keep) {
    std::printf("\nkept: the boards in %s, the Quaylots' state in %s\n", options.board.c_str(), local.c_str());
  } else {
    if (!made.empty()) fs::remove_all(made, error);
    fs::remove_all(local, error);
  }
  // Tested before broken: a run that lost a line and was then stopped returns 1, not 2.
  if (failed) {
    std::printf("\nFAIL: lines lost, changes undone or clashes not rescued (details on standard error)\n");
    return 1;
  }
  return broken ? 2 : 0;
}
