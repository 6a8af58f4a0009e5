// SPDX-License-Identifier: MIT
// The board commands for scripts and cron through the real quaylot on real boards:
// import over every area, its log, dates and DESCRIPT.ION; prune; export; check's ages
// and JSON. Faults are real: a second program appending while they run, a list over 512
// lines, links, a missing area, a file-size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/board.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = CommandOutcome;

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A board of areas under drive B: (the board's folder), named by their last part.
class Board {
 public:
  explicit Board(const std::vector<std::string>& areas, const std::string& extra_config = "") {
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (const std::string& area : areas) {
      config += "SYSDIR B:\\" + area + "\r\n";
      dir_.MakeDir(area);
    }
    dir_.MakeDir("SALE");
    dir_.Write("QLT.DAT", config + extra_config + "SALEDIR B:\\SALE\r\n");
  }

  std::string Path(const std::string& relative = "") const { return dir_.Path(relative); }
  void Write(const std::string& relative, const std::string& bytes) const { dir_.Write(relative, bytes); }
  std::string Read(const std::string& relative) const { return dir_.Read(relative); }
  void List(const std::string& area, const std::vector<std::string>& lines) const {
    dir_.Write(area + "/FILES.BBS", Joined(lines));
  }
  // A file with the given local date (noon).
  void File(const std::string& relative, const std::string& bytes, int year = 1994, int month = 3, int day = 2) const {
    dir_.Write(relative, bytes);
    SetLocalDate(Path(relative), year, month, day);
  }

  // The real program on the board, its output in files; `prefix` runs before it in the
  // same shell (a ulimit).
  Outcome Run(const std::string& arguments, const std::string& prefix = "") const {
    return RunShellCommand("cd " + ShellQuote(Path()) + " && " + (prefix.empty() ? "" : prefix + " && ") +
                           "QUAYLOT_DRIVE_B=" + ShellQuote(Path()) + " XDG_CONFIG_HOME=" + ShellQuote(Path(".config")) +
                           " XDG_STATE_HOME=" + ShellQuote(Path(".state")) + " QUAYLOT= " + QUAYLOT_BINARY + " " +
                           arguments);
  }

  // Every file of the board (the program's state folders aside) with its time and bytes,
  // and where a link points.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path())) {
      const std::string path = entry.path().string();
      if (path.find("/.state") != std::string::npos) continue;
      struct stat st {};
      lstat(path.c_str(), &st);
      std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                         std::to_string(st.st_mode) + " ";
      if (entry.is_symlink()) {
        what += "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        what += ReadFileBytes(entry.path());
      }
      files[path] = what;
    }
    return files;
  }

 private:
  TempDir dir_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// A second program writing the list while quaylot runs, as an upload processor does:
// under a POSIX lock of the list, the file reopened once locked when another program
// replaced it meanwhile. Each round it makes a file and appends its entry (in the
// order `order` says), paced so that the rounds fall among quaylot's.
class Uploader {
 public:
  enum class Order { kFileThenLine, kLineThenFile };
  Uploader(const Board& board, const std::string& area, int rounds, Order order, bool with_gone_entries) {
    board.Write(".uploader.py", R"(import fcntl, os, sys, time
dir, rounds, line_first, gone = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4] == "1"
path = os.path.join(dir, "FILES.BBS")
def append(text):
    while True:
        f = open(path, "ab")
        fcntl.lockf(f, fcntl.LOCK_EX)
        if os.fstat(f.fileno()).st_ino == os.stat(path).st_ino:
            break
        f.close()
    f.write(text.encode())
    f.flush()
    f.close()
for n in range(rounds):
    name = "UP%03d.ZIP" % n
    line = name.ljust(13) + "upload %d\r\n" % n
    if gone:
        line += ("GONE%03d.ZIP" % n).ljust(13) + "never here\r\n"
    if line_first:
        append(line)
    open(os.path.join(dir, name), "w").write("upload %d\n" % n)
    if not line_first:
        append(line)
    time.sleep(0.003)
)");
    pid_ = fork();
    if (pid_ == 0) {
      const std::string script = board.Path(".uploader.py"), dir = board.Path(area), count = std::to_string(rounds);
      execlp("python3", "python3", script.c_str(), dir.c_str(), count.c_str(),
             order == Order::kLineThenFile ? "1" : "0", with_gone_entries ? "1" : "0", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Uploader() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // Whether it has ended (with code 0, in `ok`).
  bool Ended(bool& ok) {
    if (done_) return ok = ok_, true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    done_ = true;
    ok = ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return true;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  bool ok_ = false;
};

// Runs `round` until the uploader has ended, at least `min_rounds` times; false when
// the uploader failed.
template <typename Round>
bool RoundsBeside(Uploader& uploader, int min_rounds, Round round) {
  bool ok = false;
  for (int n = 0; !uploader.Ended(ok) || n < min_rounds; ++n) round();
  return ok;
}

// --- import -----------------------------------------------------------------------

// With no area named, every ACTIVE area is imported and SALE only when named; an area
// that has neither a list nor a file keeps without a list.
TEST(BatchImportE2E, EveryActiveAreaAndSaleOnlyWhenNamed) {
  Board board({"UP", "GAMES", "FRESH"});
  board.List("UP", {" Uploads", Entry("OLD.ZIP", "old")});
  board.File("UP/OLD.ZIP", "old");
  board.File("UP/NEW.TXT", "new");
  board.File("GAMES/DOOM.TXT", "doom");
  board.File("SALE/SOLD.ZIP", "sold");
  // A dry run makes no list either, where one is missing (GAMES).
  const auto before = board.Snapshot();
  Outcome run = board.Run("import --dry-run --names-only");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "B:\\GAMES: would add: DOOM.TXT")) << run.out;
  EXPECT_EQ(board.Snapshot(), before);

  run = board.Run("import --names-only");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "B:\\UP: added: NEW.TXT: name alone, no description\n    NEW.TXT\n"
            "B:\\UP: 1 file added, 0 with a description, 0 with the content of a file in another area\n"
            "B:\\GAMES: added: DOOM.TXT: name alone, no description\n    DOOM.TXT\n"
            "B:\\GAMES: 1 file added, 0 with a description, 0 with the content of a file in another area\n"
            "B:\\FRESH: 0 files added, 0 with a description, 0 with the content of a file in another area\n");
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")), (std::vector<std::string>{" Uploads", Entry("OLD.ZIP", "old"), "NEW.TXT"}));
  EXPECT_TRUE(fs::exists(board.Path("GAMES/FILES.BBS")));
  EXPECT_FALSE(fs::exists(board.Path("FRESH/FILES.BBS")));
  EXPECT_FALSE(fs::exists(board.Path("SALE/FILES.BBS")));

  run = board.Run("import --names-only sale");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadTrimmedLines(board.Path("SALE/FILES.BBS")).back(), "SOLD.ZIP");
}

// --quiet says nothing for an area that added nothing, so that cron mails only when
// something came in; --log keeps a time-stamped line for each file added, skipped or
// refused, and a dry run writes none.
TEST(BatchImportE2E, QuietAndTheLog) {
  Board board({"UP", "MORE"});
  board.List("UP", {Entry("OLD.ZIP", "old")});
  board.File("UP/OLD.ZIP", "old");
  board.List("MORE", {Entry("A.ZIP", "a")});
  board.File("MORE/A.ZIP", "a");
  board.File("UP/NEW.TXT", "new");
  board.File("UP/long name.txt", "refused");  // no list line can hold it
  const auto before = board.Snapshot();
  Outcome run = board.Run("import --dry-run --names-only --quiet --log log.txt");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "B:\\UP: would add: NEW.TXT")) << run.out;
  EXPECT_FALSE(Contains(run.out, "B:\\MORE")) << run.out;
  EXPECT_EQ(board.Snapshot(), before) << "a dry run changes nothing and writes no log";

  run = board.Run("import --names-only --quiet --log log.txt");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "B:\\MORE")) << run.out;
  EXPECT_TRUE(Contains(run.out, "B:\\UP: not added: long name.txt: no list line can hold this name\n")) << run.out;
  const std::string log = board.Read("log.txt");
  const std::regex logged(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d B:\\UP: added: NEW.TXT: name alone, no description
\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d B:\\UP: refused: long name.txt: no list line can hold this name
)");
  EXPECT_TRUE(std::regex_match(log, logged)) << log;

  // Nothing new: nothing printed at all, and the log gets the refused file again.
  run = board.Run("import --quiet --log log.txt");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(board.Read("log.txt").starts_with(log));
  EXPECT_TRUE(Contains(board.Read("log.txt").substr(log.size()), "B:\\UP: refused: long name.txt")) << board.Read("log.txt");

  // A log that cannot be written to stops the run before anything is added.
  board.File("UP/LATER.TXT", "later");
  run = board.Run("import --log " + ShellQuote(board.Path("nowhere/log.txt")));
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: cannot open the log " + board.Path("nowhere/log.txt") + ": path not found\n");
  EXPECT_FALSE(Contains(board.Read("UP/FILES.BBS"), "LATER.TXT"));
  run = board.Run("import --log /dev/full");
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Contains(run.err, "quaylot: cannot write the log /dev/full: disk full\n")) << run.err;
}

// The log is shared with another writer: its batches, each written in two parts under
// an flock of the log, stay whole while quaylot's runs append beside them.
TEST(BatchImportE2E, TheLogIsWrittenUnderItsLock) {
  Board board({"UP"});
  board.List("UP", {Entry("OLD.ZIP", "old")});
  board.File("UP/OLD.ZIP", "old");
  board.Write(".other_log.py", R"(import fcntl, sys, time
with open(sys.argv[1], "a") as log:
    for n in range(int(sys.argv[2])):
        fcntl.flock(log, fcntl.LOCK_EX)
        log.write("other %d begins\n" % n)
        log.flush()
        time.sleep(0.002)
        log.write("other %d ends\n" % n)
        log.flush()
        fcntl.flock(log, fcntl.LOCK_UN)
)");
  const pid_t other = fork();
  if (other == 0) {
    execlp("python3", "python3", board.Path(".other_log.py").c_str(), board.Path("log.txt").c_str(), "150",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int imports = 0;
  for (int status = 0; waitpid(other, &status, WNOHANG) == 0 || imports < 3; ++imports) {
    board.File("UP/F" + std::to_string(imports) + ".TXT", "x");
    const Outcome run = board.Run("import --names-only --quiet --log log.txt");
    ASSERT_EQ(run.code, 0) << run.err;
  }
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::string log = board.Read("log.txt");
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      split.push_back(log.substr(at, end - at));
      at = end + 1;
    }
    return split;
  }();
  int ours = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].ends_with("begins")) {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], lines[i].substr(0, lines[i].size() - 6) + "ends") << "a batch was cut at line " << i;
    } else if (Contains(lines[i], " B:\\UP: added: F")) {
      ++ours;
    }
  }
  EXPECT_EQ(ours, imports);
}

// --date puts each file's date before its description, in the form the list's dated
// entries use; --from-descript-ion takes descriptions from DESCRIPT.ION first (quoted
// names, several lines, any letter case), and the file itself is never an upload.
TEST(BatchImportE2E, DatesAndDescriptionsFromDescriptIon) {
  Board board({"UP", "PLAIN"});
  board.List("UP", {Entry("OLD.ZIP", "12-24-93 An old upload")});
  board.File("UP/OLD.ZIP", "old");
  board.File("UP/TOOL.EXE", "tool", 1995, 7, 4);
  board.File("UP/NOTES.TXT", "notes", 2001, 11, 30);
  board.File("UP/OTHER.TXT", "other", 2002, 1, 2);
  board.Write("UP/descript.ion", "tool.exe A tool\r\n"
                                 "\"notes.txt\" Notes\\nsecond line\\\\path\x04\xC2\r\n"
                                 "gone.txt a file that is gone\r\n");
  board.File("PLAIN/ONE.TXT", "one", 1999, 12, 31);
  const Outcome run = board.Run("import --names-only --date --from-descript-ion");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")),
            (std::vector<std::string>{Entry("OLD.ZIP", "12-24-93 An old upload"), Entry("NOTES.TXT", "11-30-01 Notes"),
                                      "             | second line\\path", Entry("OTHER.TXT", "01-02-02"),
                                      Entry("TOOL.EXE", "07-04-95 A tool")}));
  EXPECT_TRUE(Contains(run.out, "B:\\UP: added: TOOL.EXE: 1 line from DESCRIPT.ION\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "B:\\UP: added: OTHER.TXT: name alone, no description\n")) << run.out;
  // A list without dated entries gets the form most list files carry.
  EXPECT_EQ(ReadTrimmedLines(board.Path("PLAIN/FILES.BBS")).back(), Entry("ONE.TXT", "12-31-99"));
  // DESCRIPT.ION is no file to list, nor one that check calls unlisted.
  const Outcome check = board.Run("check up");
  EXPECT_EQ(check.out, "nothing found in 1 area\n");
}

// A list over 512 lines is refused and left byte for byte, a missing area is an error
// that does not stop the others, a list that is another user's link is not followed
// (one of the list's own owner is), and a list that a file-size limit keeps from
// growing is as it was.
TEST(BatchImportE2E, RefusalsLeaveTheListsAsTheyWere) {
  Board board({"LONG", "GONE", "LIMIT", "UP", "LINKED", "OWNLINK"});
  board.Write("lists/OTHER.BBS", Joined({Entry("A.ZIP", "a")}));
  fs::create_symlink(board.Path("lists/OTHER.BBS"), board.Path("LINKED/FILES.BBS"));
  board.File("LINKED/NEW.TXT", "new");
  board.Write("lists/OWN.BBS", Joined({Entry("A.ZIP", "a")}));
  fs::create_symlink(board.Path("lists/OWN.BBS"), board.Path("OWNLINK/FILES.BBS"));
  board.File("OWNLINK/NEW.TXT", "new");
  const bool root = geteuid() == 0;
  if (root) lchown(board.Path("LINKED/FILES.BBS").c_str(), 65534, 65534);
  std::vector<std::string> long_list(513, " -----");
  board.List("LONG", long_list);
  board.File("LONG/NEW.TXT", "new");
  fs::remove(board.Path("GONE"));
  board.List("LIMIT", {Entry("A.ZIP", "a")});
  board.File("LIMIT/A.ZIP", "a");
  board.File("LIMIT/B.TXT", "b");
  board.File("UP/NEW.TXT", "new");
  const auto before = board.Snapshot();
  Outcome run = board.Run("import --names-only long gone up linked ownlink");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, std::string("quaylot: B:\\LONG: the list file has more than 512 lines\n"
                                 "quaylot: B:\\GONE: the list file cannot be read: path not found\n") +
                         (root ? "quaylot: B:\\LINKED: the list file cannot be read: an unsafe link\n" : ""));
  EXPECT_EQ(board.Read("LONG/FILES.BBS"), Joined(long_list));
  EXPECT_TRUE(Contains(board.Read("UP/FILES.BBS"), "NEW.TXT"));
  if (root) {
    EXPECT_EQ(board.Read("lists/OTHER.BBS"), Joined({Entry("A.ZIP", "a")}));
  }
  EXPECT_TRUE(fs::is_symlink(board.Path("OWNLINK/FILES.BBS")));
  EXPECT_TRUE(Contains(board.Read("lists/OWN.BBS"), "NEW.TXT"));

  // 1 KiB of file size: the list's append cannot be written.
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += Entry("A.ZIP", "line " + std::to_string(i)) + "\r\n";
  board.Write("LIMIT/FILES.BBS", filler);
  run = board.Run("import --names-only limit", "ulimit -f 1");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\LIMIT: the list file could not be added to (file too large); it is as it was\n");
  EXPECT_EQ(board.Read("LIMIT/FILES.BBS"), filler);
}

// An upload processor appends its files' lines while imports run: every line it wrote
// stays, and every file is listed once.
TEST(BatchImportE2E, ASecondWriterAppendsWhileImportsRun) {
  Board board({"UP"});
  board.List("UP", {" Uploads"});
  Uploader uploader(board, "UP", 60, Uploader::Order::kLineThenFile, false);
  int round = 0;
  ASSERT_TRUE(RoundsBeside(uploader, 5, [&] {
    board.File("UP/N" + std::to_string(round++) + ".TXT", "n");
    const Outcome run = board.Run("import --names-only --quiet up");
    EXPECT_EQ(run.code, 0) << run.err;
  }));
  std::map<std::string, int> listed;
  for (const std::string& line : ReadCrLfLines(board.Path("UP/FILES.BBS"))) ++listed[line.substr(0, line.find(' '))];
  for (int n = 0; n < 60; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "UP%03d.ZIP", n);
    EXPECT_EQ(listed[name], 1) << name;
  }
  for (int n = 0; n < round; ++n) EXPECT_EQ(listed["N" + std::to_string(n) + ".TXT"], 1) << n;
}

// --- prune ------------------------------------------------------------------------

const std::vector<std::string> kPruneList = {
    "\x16\x01\x0e  ==== The utility area ====",
    Entry("PKZ204G.EXE", "PKZIP 2.04g") + std::string(70, '.') + " past the saved width",
    "             | the archiver of choice",
    Entry("VIRSCAN.ZIP", "A virus scanner, long gone"),
    "             | scans memory too",
    "             + and boot sectors",
    Entry("MISSING.TXT", "no continuation"),
    "",
    " A free-text line after a blank one",
    "------------------------------------------------------------" + std::string(100, '-'),
    Entry("qmodem.zip", "QModem, found in any letter case"),
    Entry("../X/Y.ZIP", "a name that names no file here"),
};

TEST(BatchPruneE2E, TakesOutTheEntriesOfMissingFilesWithTheirContinuationLines) {
  Board board({"UTILS", "OTHER"});
  board.List("UTILS", kPruneList);
  board.File("UTILS/PKZ204G.EXE", "pkzip");
  board.File("UTILS/QMODEM.ZIP", "qmodem");
  board.List("OTHER", {Entry("A.ZIP", "a")});
  board.File("OTHER/A.ZIP", "a");
  const auto before = board.Snapshot();
  const std::string taken_out =
      "B:\\UTILS: %s: line 4: VIRSCAN.ZIP  A virus scanner, long gone\n"
      "B:\\UTILS: %s: line 5:              | scans memory too\n"
      "B:\\UTILS: %s: line 6:              + and boot sectors\n"
      "B:\\UTILS: %s: line 7: MISSING.TXT  no continuation\n"
      "B:\\UTILS: %s: line 12: ../X/Y.ZIP   a name that names no file here\n";
  const auto with = [&](const std::string& verb) { return std::regex_replace(taken_out, std::regex("%s"), verb); };

  Outcome run = board.Run("prune --missing --dry-run");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, with("would take out") +
                         "B:\\UTILS: 3 entries of missing files to take out (5 lines) (dry run: nothing written)\n"
                         "B:\\OTHER: no entry of a missing file\n"
                         "B:\\SALE: no entry of a missing file\n");
  EXPECT_EQ(board.Snapshot(), before) << "a dry run changes nothing";

  run = board.Run("prune --missing --quiet");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, with("took out") + "B:\\UTILS: 3 entries of missing files taken out (5 lines)\n");
  std::vector<std::string> kept = kPruneList;
  kept.erase(kept.begin() + 11);
  kept.erase(kept.begin() + 3, kept.begin() + 7);
  EXPECT_EQ(board.Read("UTILS/FILES.BBS"), Joined(kept)) << "every line that stays keeps its bytes";
  EXPECT_EQ(board.Read("OTHER/FILES.BBS"), Joined({Entry("A.ZIP", "a")}));
  // Nothing left to take out: nothing said, nothing written.
  const auto pruned = board.Snapshot();
  run = board.Run("prune --missing --quiet utils");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(board.Snapshot(), pruned);
}

// The refusals: an area whose directory is gone (every entry would look missing), a
// list over 512 lines, another user's link, a file-size limit on the new list. Each
// leaves the list byte for byte and does not stop the other areas.
TEST(BatchPruneE2E, RefusalsLeaveTheListsAsTheyWere) {
  Board board({"GONE", "LONG", "LINKED", "LIMIT", "OWNLINK"});
  fs::remove(board.Path("GONE"));
  std::vector<std::string> long_list(513, Entry("NOFILE.ZIP", "gone"));
  board.List("LONG", long_list);
  // Over 4 KiB, under the file-size limit of 8 blocks of 512 bytes that the run gets.
  std::vector<std::string> limit_list = kPruneList;
  for (int i = 0; i < 60; ++i) limit_list.push_back(std::string(79, '='));
  board.List("LIMIT", limit_list);
  // A list of its own owner's, through a link of the same owner: written through.
  board.Write("lists/OWN.BBS", Joined({Entry("HERE.ZIP", "here"), Entry("GONE.ZIP", "gone")}));
  board.File("OWNLINK/HERE.ZIP", "here");
  fs::create_symlink(board.Path("lists/OWN.BBS"), board.Path("OWNLINK/FILES.BBS"));
  board.Write("lists/OTHER.BBS", Joined({Entry("GONE.ZIP", "gone")}));
  fs::create_symlink(board.Path("lists/OTHER.BBS"), board.Path("LINKED/FILES.BBS"));
  const bool root = geteuid() == 0;
  if (root) {
    // Another user's link to a file of ours: not followed.
    lchown(board.Path("LINKED/FILES.BBS").c_str(), 65534, 65534);
  }
  Outcome run = board.Run("prune --missing gone long linked limit ownlink", "ulimit -f 8");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, std::string("quaylot: B:\\GONE: the directory cannot be read: path not found; nothing taken out\n"
                                 "quaylot: B:\\LONG: the list file has more than 512 lines; it is as it was\n") +
                         (root ? "quaylot: B:\\LINKED: the list file is an unsafe link; nothing taken out\n" : "") +
                         "quaylot: B:\\LIMIT: the list file could not be written (file too large); it is as it was\n");
  EXPECT_EQ(board.Read("LONG/FILES.BBS"), Joined(long_list));
  EXPECT_EQ(board.Read("LIMIT/FILES.BBS"), Joined(limit_list));
  if (root) {
    EXPECT_EQ(board.Read("lists/OTHER.BBS"), Joined({Entry("GONE.ZIP", "gone")}));
  }
  EXPECT_TRUE(fs::is_symlink(board.Path("OWNLINK/FILES.BBS")));
  EXPECT_EQ(board.Read("lists/OWN.BBS"), Joined({Entry("HERE.ZIP", "here")}));
}

// An upload processor appends its files' lines (and lines of files that never came)
// while prunes run: every line of a present file stays, in its order; every other goes.
TEST(BatchPruneE2E, ASecondWriterAppendsWhilePrunesRun) {
  Board board({"UP"});
  board.List("UP", {" Uploads", Entry("OLD.ZIP", "old"), Entry("GONE.ZIP", "gone")});
  board.File("UP/OLD.ZIP", "old");
  Uploader uploader(board, "UP", 60, Uploader::Order::kFileThenLine, true);
  ASSERT_TRUE(RoundsBeside(uploader, 5, [&] {
    const Outcome run = board.Run("prune --missing --quiet up");
    EXPECT_EQ(run.code, 0) << run.err;
  }));
  EXPECT_EQ(board.Run("prune --missing --quiet up").code, 0);
  std::vector<std::string> expected = {" Uploads", Entry("OLD.ZIP", "old")};
  for (int n = 0; n < 60; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "UP%03d.ZIP", n);
    expected.push_back(Entry(name, "upload " + std::to_string(n)));
  }
  EXPECT_EQ(board.Read("UP/FILES.BBS"), Joined(expected));
}

// --- export -----------------------------------------------------------------------

// DESCRIPT.ION from the list: one line per present file, continuation lines joined,
// colour codes left out; an old line for a file the list does not describe stays while
// the file is there. Imported again into an empty list, the descriptions come back.
TEST(BatchExportE2E, WritesDescriptIonFromTheList) {
  Board board({"UP", "NEW"});
  board.List("UP", {" Uploads", Entry("TOOL.EXE", "A \x16\x01\x0e" "bright\x16\x01\x03 tool"),
                    "             |   with   help", "             + and more", Entry("GONE.ZIP", "gone"),
                    Entry("BARE.TXT", ""), Entry("TOOL.EXE", "listed twice")});
  board.File("UP/TOOL.EXE", "tool");
  board.File("UP/BARE.TXT", "bare");
  board.File("UP/UNLISTED.TXT", "unlisted");
  board.Write("UP/DESCRIPT.ION", "unlisted.txt kept as it was\r\nvanished.txt its file is gone\r\ntool.exe old\r\n");
  Outcome run = board.Run("export --descript-ion up");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "B:\\UP: wrote DESCRIPT.ION: 1 description from the list, 1 kept of files the list does not "
                     "describe\n");
  EXPECT_EQ(board.Read("UP/DESCRIPT.ION"), "TOOL.EXE A bright tool with help and more\r\nunlisted.txt kept as it was\r\n");

  // Round trip: the same descriptions in another area's new list.
  board.File("NEW/TOOL.EXE", "tool");
  fs::copy_file(board.Path("UP/DESCRIPT.ION"), board.Path("NEW/DESCRIPT.ION"));
  run = board.Run("import --names-only --from-descript-ion new");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadTrimmedLines(board.Path("NEW/FILES.BBS")).back(), Entry("TOOL.EXE", "A bright tool with help and more"));

  // No list to write from, or a DESCRIPT.ION that is another user's link: refused.
  fs::remove(board.Path("NEW/FILES.BBS"));
  run = board.Run("export --descript-ion new");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\NEW: DESCRIPT.ION: there is no list file to write it from\n");
  if (geteuid() == 0) {
    board.Write("secret", "secret\r\n");
    fs::remove(board.Path("UP/DESCRIPT.ION"));
    fs::create_symlink(board.Path("secret"), board.Path("UP/DESCRIPT.ION"));
    lchown(board.Path("UP/DESCRIPT.ION").c_str(), 65534, 65534);
    run = board.Run("export --descript-ion up");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quaylot: B:\\UP: DESCRIPT.ION: DESCRIPT.ION cannot be read: an unsafe link; it is as it was\n");
    EXPECT_EQ(board.Read("secret"), "secret\r\n");
    // Nor is another user's link read for an import.
    board.File("UP/NEWER.TXT", "newer");
    run = board.Run("import --from-descript-ion up");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "quaylot: B:\\UP: DESCRIPT.ION cannot be read (an unsafe link); nothing added\n");
  }
}

// --- check ------------------------------------------------------------------------

// --older-than: an old finding for each listed file older than that many days, none for
// a newer one or an unlisted one.
TEST(BatchCheckE2E, OlderThanReportsOldListedFiles) {
  Board board({"UP"});
  board.List("UP", {Entry("OLD.ZIP", "old"), Entry("NEW.ZIP", "new")});
  board.File("UP/OLD.ZIP", "old", 1994, 3, 2);
  board.File("UP/NEW.ZIP", "new", 2100, 1, 1);
  board.File("UP/LOOSE.ZIP", "loose", 1990, 1, 1);
  const Outcome run = board.Run("check --older-than 365 up");
  EXPECT_EQ(run.code, 1);
  const std::regex old(R"(B:\\UP: old: OLD.ZIP: listed on line 1, last changed 03/02/1994, \d+ days ago \(more than 365\)
)");
  std::smatch found;
  EXPECT_TRUE(std::regex_search(run.out, found, old)) << run.out;
  EXPECT_FALSE(Contains(run.out, ": old: NEW.ZIP")) << run.out;
  EXPECT_FALSE(Contains(run.out, ": old: LOOSE.ZIP")) << run.out;
  EXPECT_TRUE(Contains(run.out, "2 findings in 1 area: 1 unlisted, 1 old\n")) << run.out;
}

// Without LISTFILE the list file is FILES.BBS, as in the menus: not a file of its area,
// nor a copy of another area's; and a key word QLT.DAT misspells is warned about.
TEST(BatchCheckE2E, AConfigurationWithoutListFile) {
  Board board({"A", "B"});
  board.Write("QLT.DAT", "SYSDIR B:\\A\r\nSYSDIR B:\\B\r\nSYSDRI B:\\C\r\nSALEDIR B:\\SALE\r\n");
  for (const char* area : {"A", "B"}) {
    board.List(area, {Entry("X.ZIP", "the same")});
    board.File(std::string(area) + "/X.ZIP", std::string("x of ") + area);
  }
  const Outcome run = board.Run("check");
  EXPECT_EQ(run.out, "B:\\B: duplicate: X.ZIP: same name as B:\\A\\X.ZIP\n1 finding in 3 areas: 1 duplicate\n");
  EXPECT_EQ(run.err, "quaylot: warning: QLT.DAT line 3: SYSDRI is no key word (SYSDIR?); the line is ignored\n");
}

// Every kind of finding as JSON Lines: each line parses, carries the schema, and holds
// the fields of its kind with their types.
TEST(BatchCheckE2E, EveryFindingKindParsesAsJsonWithItsFields) {
  Board board({"UP", "COPY", "UP"});
  board.List("UP", {Entry("GONE.ZIP", "gone"), Entry("DUP.ZIP", "one"), Entry("DUP.ZIP", "two"),
                    Entry("OLD.ZIP", "old") + std::string(200, 'x'), Entry("EMPTY.TXT", "")});
  board.File("UP/DUP.ZIP", "duplicate");
  board.File("UP/OLD.ZIP", "old", 1990, 1, 1);
  board.File("UP/EMPTY.TXT", "");
  board.File("UP/LOOSE.ZIP", "loose");
  board.File("UP/loose.zip", "loose too");
  board.File("UP/LONGNAME.TEXT", "not 8.3");
  board.File("UP/\xff\x81.ZIP", "cp437 name");
  board.File("UP/.quaylot-otherhost-4242-77-x1y2", "stray");
  board.List("COPY", {Entry("DUP.ZIP", "same name"), Entry("AGAIN.ZIP", "same content")});
  board.File("COPY/DUP.ZIP", "other content");
  board.File("COPY/AGAIN.ZIP", "duplicate");
  board.File("SALE/UNLISTED.ZIP", "sale");
  const Outcome run = board.Run("check --json --older-than 1000");
  EXPECT_EQ(run.code, 1);
  board.Write(".findings.json", run.out);
  board.Write(".check.py", R"(import json, sys
fields = {
    "missing": {"line": int},
    "unlisted": {"size": int, "date": str},
    "duplicate": {"reason": str},
    "empty": {"size": int, "date": str},
    "case": {"other_name": str},
    "name": {"reason": str},
    "list": {"reason": str},
    "stray": {"size": int, "date": str},
    "old": {"line": int, "size": int, "date": str, "age_days": int},
}
by_reason = {
    "listed_twice": {"line": int, "other_line": int},
    "same_name": {"other_area": str, "other_name": str, "size": int},
    "same_content": {"other_area": str, "other_name": str, "size": int},
    "same_directory": {"other_area": str},
    "long_line": {"line": int, "length": int},
}
seen = set()
for text in open(sys.argv[1], encoding="utf-8"):
    finding = json.loads(text)
    assert finding["schema"] == 1, finding
    for member in ("area", "kind", "name", "detail"):
        assert isinstance(finding[member], str), (member, finding)
    want = dict(fields[finding["kind"]])
    want.update(by_reason.get(finding.get("reason"), {}))
    for member, kind in want.items():
        assert isinstance(finding.get(member), kind), (member, finding)
    if "date" in finding:
        assert len(finding["date"]) == 25 and finding["date"][10] == "T", finding
    if finding["name"] == "\u00a0\u00fc.ZIP":
        assert finding["name_bytes"] == "ff812e5a4950", finding
    seen.add(finding["kind"])
    seen.add(finding.get("reason"))
missing = (set(fields) | set(by_reason)) - seen
assert not missing, missing
print("ok")
)");
  TempDir result;
  const std::string command = "python3 " + ShellQuote(board.Path(".check.py")) + " " +
                              ShellQuote(board.Path(".findings.json")) + " >" + ShellQuote(result.Path("out")) + " 2>&1";
  std::system(command.c_str());
  EXPECT_EQ(result.Read("out"), "ok\n") << run.out;
}

// --- the file commands ------------------------------------------------------------

const std::vector<std::string> kUpList = {" Uploads", Entry("FOO.ZIP", "the foo file"), "             | more about foo",
                                          Entry("BAR.ZIP", "the bar file"), Entry("GONE.ZIP", "never here"),
                                          Entry("BAZ.TXT", "baz")};

std::string Wide(const std::string& line) {
  std::string wide = line;
  wide.resize(std::max<std::size_t>(79, line.size()), ' ');
  return wide;
}

// A board for the file commands: an area with a header, an entry with a continuation
// line, a missing file; another area; a SALE directory without a list.
void LayOutFileBoard(Board& board) {
  board.List("UP", kUpList);
  board.File("UP/FOO.ZIP", "foo", 1991, 3, 5);
  board.File("UP/BAR.ZIP", "bar");
  board.File("UP/BAZ.TXT", "baz", 1995, 7, 4);
  board.List("OTHER", {" Other"});
}

// The command with --dry-run first: it prints `dry` and changes nothing, byte for byte;
// then the command itself, which must print `done`.
void DryRunThenRun(const Board& board, const std::string& args, const std::string& dry, const std::string& done) {
  const std::string word = args.substr(0, args.find(' '));
  const auto before = board.Snapshot();
  const Outcome would = board.Run(word + " --dry-run" + args.substr(word.size()));
  EXPECT_EQ(would.code, 0) << args << ": " << would.err;
  EXPECT_EQ(would.out, dry) << args;
  EXPECT_EQ(board.Snapshot(), before) << args << ": a dry run changes nothing";
  const Outcome run = board.Run(args);
  EXPECT_EQ(run.code, 0) << args << ": " << run.err;
  EXPECT_EQ(run.out, done) << args;
  EXPECT_EQ(run.err, "") << args;
}

std::time_t ModifiedAt(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtime;
}

TEST(BatchFileCommandsE2E, EachCommandDoesWhatItsKeyDoes) {
  Board board({"UP", "OTHER"});
  LayOutFileBoard(board);
  const std::time_t foo_date = ModifiedAt(board.Path("UP/FOO.ZIP"));

  DryRunThenRun(board, "sell up foo.zip", "B:\\UP: would sell FOO.ZIP to B:\\SALE (dry run: nothing changed)\n",
                "B:\\UP: sold FOO.ZIP to B:\\SALE\n");
  EXPECT_FALSE(fs::exists(board.Path("UP/FOO.ZIP")));
  EXPECT_EQ(board.Read("SALE/FOO.ZIP"), "foo");
  EXPECT_EQ(ModifiedAt(board.Path("SALE/FOO.ZIP")), foo_date);
  EXPECT_EQ(board.Read("SALE/FILES.BBS"), Joined({Wide(Entry("FOO.ZIP", "the foo file"))}));
  // The source list is saved as Esc saves it: the entry's line goes, its continuation
  // line stays.
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")),
            (std::vector<std::string>{" Uploads", "             | more about foo", Entry("BAR.ZIP", "the bar file"),
                                      Entry("GONE.ZIP", "never here"), Entry("BAZ.TXT", "baz")}));

  // The area by its number on the directory menu, the target a host path with a trailing
  // separator, as the prompt takes it.
  const std::string other = board.Path("OTHER");
  DryRunThenRun(board, "hurl 1 Bar.Zip " + ShellQuote(other + "/"),
                "B:\\UP: would hurl BAR.ZIP to " + other + " (dry run: nothing changed)\n",
                "B:\\UP: hurled BAR.ZIP to " + other + "\n");
  EXPECT_EQ(board.Read("OTHER/BAR.ZIP"), "bar");
  EXPECT_EQ(board.Read("OTHER/FILES.BBS"), Joined({" Other", Wide(Entry("BAR.ZIP", "the bar file"))}));

  const std::string up_list = board.Read("UP/FILES.BBS");
  DryRunThenRun(board, "copy up baz.txt 'b:\\other\\'", "B:\\UP: would copy BAZ.TXT to b:\\other (dry run: nothing changed)\n",
                "B:\\UP: copied BAZ.TXT to b:\\other\n");
  EXPECT_EQ(board.Read("OTHER/BAZ.TXT"), "baz");
  EXPECT_EQ(ModifiedAt(board.Path("OTHER/BAZ.TXT")), ModifiedAt(board.Path("UP/BAZ.TXT")));
  EXPECT_EQ(board.Read("UP/FILES.BBS"), up_list) << "a copy changes no list";
  EXPECT_EQ(board.Read("OTHER/FILES.BBS"), Joined({" Other", Wide(Entry("BAR.ZIP", "the bar file"))}));

  DryRunThenRun(board, "rename up baz.txt new.txt", "B:\\UP: would rename BAZ.TXT to NEW.TXT (dry run: nothing changed)\n",
                "B:\\UP: renamed BAZ.TXT to NEW.TXT\n");
  EXPECT_EQ(board.Read("UP/NEW.TXT"), "baz");
  EXPECT_FALSE(fs::exists(board.Path("UP/BAZ.TXT")));
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")).back(), Entry("NEW.TXT", "baz"));

  DryRunThenRun(board, "erase up NEW.TXT", "B:\\UP: would erase NEW.TXT (dry run: nothing changed)\n",
                "B:\\UP: erased NEW.TXT\n");
  EXPECT_FALSE(fs::exists(board.Path("UP/NEW.TXT")));
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")),
            (std::vector<std::string>{" Uploads", "             | more about foo", Entry("GONE.ZIP", "never here")}));

  // Clean erases what the SALE list names and nothing else.
  board.File("SALE/LOOSE.ZIP", "not listed");
  DryRunThenRun(board, "clean", "B:\\SALE: would erase 1 listed file: FOO.ZIP (dry run: nothing changed)\n",
                "B:\\SALE: erased 1 listed file\n");
  EXPECT_FALSE(fs::exists(board.Path("SALE/FOO.ZIP")));
  EXPECT_EQ(board.Read("SALE/LOOSE.ZIP"), "not listed");
  EXPECT_EQ(ReadTrimmedLines(board.Path("SALE/FILES.BBS")), (std::vector<std::string>{}));
}

// What the keys refuse, the commands refuse, with the notice's words on standard error
// and exit code 1 (2 for what is wrong with the command line); nothing changes.
TEST(BatchFileCommandsE2E, RefusalsChangeNothing) {
  Board board({"UP", "OTHER", "GONE"});
  LayOutFileBoard(board);
  board.File("UP/FILES.BBS.ZIP", "x");
  board.List("SALE", {Entry("OLD.ZIP", "waiting")});
  board.File("SALE/OLD.ZIP", "old");
  board.Write("UP/.hidden", "");
  fs::remove(board.Path("GONE"));
  const std::string invalid = ": ABORTING! Invalid file name/path....\n";
  struct Case {
    std::string args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"sell up gone.zip", 1, "quaylot: B:\\UP: gone.zip: the file is missing (MISSING in the list)\n"},
      {"erase up gone.zip", 1, "quaylot: B:\\UP: gone.zip: the file is missing (MISSING in the list)\n"},
      {"sell up nothere.zip", 1, "quaylot: B:\\UP: nothere.zip: no entry of the list names it\n"},
      {"sell sale old.zip", 1, "quaylot: B:\\SALE: old.zip: a file cannot be sold from the SALE directory itself\n"},
      {"hurl up foo.zip 'b:\\up\\'", 1, "quaylot: B:\\UP: foo.zip: the target is the entry's own directory\n"},
      {"hurl up foo.zip ''", 1, "quaylot: B:\\UP: foo.zip: no target directory\n"},
      {"hurl up foo.zip 'b:\\nowhere'", 1, "quaylot: B:\\UP: foo.zip" + invalid},
      {"copy up foo.zip 'b:\\nowhere'", 1, "quaylot: B:\\UP: foo.zip" + invalid},
      {"copy up foo.zip 'b:\\up'", 1, "quaylot: B:\\UP: foo.zip: the target is the entry's own directory\n"},
      {"rename up foo.zip Foo.Zip", 1, "quaylot: B:\\UP: foo.zip: ABORTING! Cannot rename file to the same name....\n"},
      {"rename up foo.zip bar.zip", 1, "quaylot: B:\\UP: foo.zip: ABORTING! Cannot rename file to the same name....\n"},
      {"rename up foo.zip .hidden", 1, "quaylot: B:\\UP: foo.zip: no name a list line can hold\n"},
      {"rename up foo.zip LONGERNAME.ZIP", 1, "quaylot: B:\\UP: foo.zip: no name a list line can hold\n"},
      {"rename up foo.zip ' x'", 1, "quaylot: B:\\UP: foo.zip: no name a list line can hold\n"},
      {"sell other foo.zip", 1, "quaylot: B:\\OTHER: foo.zip: no entry of the list names it\n"},
      {"sell gone foo.zip", 1, "quaylot: B:\\GONE: foo.zip: ABORTING! List not loaded: path not found....\n"},
      {"sell elsewhere foo.zip", 2, "quaylot: elsewhere is no area of QLT.DAT\n"},
      {"sell 9 foo.zip", 2, "quaylot: 9 is no area of QLT.DAT\n"},
      {"sell up", 2, "quaylot: too few arguments\nusage: quaylot sell [--dry-run] AREA NAME\n"},
      {"rename up a b c", 2, "quaylot: too many arguments\nusage: quaylot rename [--dry-run] AREA NAME NEWNAME\n"},
      {"clean sale", 2, "quaylot: clean takes no area: it cleans the SALE directory\nusage: quaylot clean [--dry-run]\n"},
  };
  const auto before = board.Snapshot();
  for (const Case& c : cases) {
    const std::string word = c.args.substr(0, c.args.find(' '));
    for (const std::string& args : {c.args, word + " --dry-run" + c.args.substr(word.size())}) {
      const Outcome run = board.Run(args);
      EXPECT_EQ(run.code, c.code) << args;
      EXPECT_EQ(run.err, c.err) << args;
      EXPECT_EQ(run.out, "") << args;
    }
  }
  EXPECT_EQ(board.Snapshot(), before);
}

// The list rules: a list over 512 lines is refused as the menu refuses it, a target list
// of 512 lines takes no more, a list that is its owner's link is written through (and
// another user's is not read), and a listed file that links to another owner's file is
// not copied.
TEST(BatchFileCommandsE2E, LongListsAndLinks) {
  Board board({"UP", "LONG", "LINKED", "OWNLINK"});
  LayOutFileBoard(board);
  std::vector<std::string> long_list(513, " -----");
  long_list[0] = Entry("A.ZIP", "a");
  board.List("LONG", long_list);
  board.File("LONG/A.ZIP", "a");
  std::vector<std::string> full_sale(512, Entry("OLD.ZIP", "old"));
  board.List("SALE", full_sale);
  board.Write("lists/OWN.BBS", Joined({Entry("MINE.ZIP", "mine"), Entry("KEEP.ZIP", "keep")}));
  fs::create_symlink(board.Path("lists/OWN.BBS"), board.Path("OWNLINK/FILES.BBS"));
  board.File("OWNLINK/MINE.ZIP", "mine");
  board.File("OWNLINK/KEEP.ZIP", "keep");
  const auto before = board.Snapshot();
  Outcome run = board.Run("sell long a.zip");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\LONG: a.zip: ABORTING! The list file has more than 512 lines; not loaded....\n");
  run = board.Run("sell up foo.zip");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\UP: foo.zip: ABORTING! The target list file already has 512 lines....\n");
  run = board.Run("sell --dry-run up foo.zip");
  EXPECT_EQ(run.err, "quaylot: B:\\UP: foo.zip: ABORTING! The target list file already has 512 lines....\n");
  EXPECT_EQ(board.Snapshot(), before);

  run = board.Run("erase ownlink mine.zip");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(board.Path("OWNLINK/FILES.BBS")));
  EXPECT_EQ(ReadTrimmedLines(board.Path("lists/OWN.BBS")), (std::vector<std::string>{Entry("KEEP.ZIP", "keep")}));

  if (geteuid() != 0) GTEST_SKIP() << "another owner's links need root";
  board.Write("lists/OTHER.BBS", Joined({Entry("THEIRS.ZIP", "theirs")}));
  fs::create_symlink(board.Path("lists/OTHER.BBS"), board.Path("LINKED/FILES.BBS"));
  lchown(board.Path("LINKED/FILES.BBS").c_str(), 65534, 65534);
  board.File("LINKED/THEIRS.ZIP", "theirs");
  run = board.Run("erase linked theirs.zip");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\LINKED: theirs.zip: ABORTING! List not loaded: an unsafe link....\n");
  EXPECT_EQ(board.Read("LINKED/THEIRS.ZIP"), "theirs");
  // A listed file that is another owner's link to a private file.
  board.Write("private.txt", "private");
  chown(board.Path("private.txt").c_str(), 65534, 65534);
  fs::remove(board.Path("UP/BAZ.TXT"));
  fs::create_symlink(board.Path("private.txt"), board.Path("UP/BAZ.TXT"));
  lchown(board.Path("UP/BAZ.TXT").c_str(), 12345, 12345);
  run = board.Run("copy up baz.txt 'b:\\other'");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\UP: baz.txt: ABORTING! The file is a link to another owner's file; not copied....\n");
  EXPECT_FALSE(fs::exists(board.Path("OTHER/BAZ.TXT")));
}

// A full disk (a file-size limit) never loses a file or a line: a target list that
// cannot take the line has the move taken back; a source list that cannot be saved
// after the move goes to a rescue file, which the error names.
TEST(BatchFileCommandsE2E, AFullDiskLosesNothing) {
  Board board({"UP", "OTHER"});
  LayOutFileBoard(board);
  std::vector<std::string> sale;
  for (int i = 0; i < 40; ++i) sale.push_back(Entry("OLD" + std::to_string(i) + ".ZIP", "waiting"));
  board.List("SALE", sale);
  const std::string up_list = board.Read("UP/FILES.BBS");
  Outcome run = board.Run("sell up foo.zip", "ulimit -f 1");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\UP: foo.zip: ABORTING! Moved back, not added to the target list: file too large....\n");
  EXPECT_EQ(board.Read("UP/FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Path("SALE/FOO.ZIP")));
  EXPECT_EQ(board.Read("SALE/FILES.BBS"), Joined(sale));
  EXPECT_EQ(board.Read("UP/FILES.BBS"), up_list);
  // A target list on a full disk.
  fs::remove(board.Path("OTHER/FILES.BBS"));
  fs::create_symlink("/dev/full", board.Path("OTHER/FILES.BBS"));
  run = board.Run("hurl up foo.zip 'b:\\other'");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quaylot: B:\\UP: foo.zip: ABORTING! Moved back, not added to the target list: disk full....\n");
  EXPECT_EQ(board.Read("UP/FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Path("OTHER/FOO.ZIP")));
  EXPECT_EQ(board.Read("UP/FILES.BBS"), up_list);
  fs::remove(board.Path("OTHER/FILES.BBS"));
  board.List("OTHER", {" Other"});

  // The source list may not be written: the file and its line are in OTHER, and the
  // list as it would have been saved is in the rescue file.
  fs::permissions(board.Path("UP/FILES.BBS"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  run = board.Run("hurl up bar.zip 'b:\\other'");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "B:\\UP: hurled BAR.ZIP to b:\\other\n");
  const std::regex said("quaylot: B:\\\\UP: ABORTING! List file not saved: access denied\\.\\.\\.\\.\n"
                        "quaylot: B:\\\\UP: the list went to (.*)\n");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(run.err, found, said)) << run.err;
  EXPECT_EQ(board.Read("OTHER/BAR.ZIP"), "bar");
  EXPECT_EQ(board.Read("UP/FILES.BBS"), up_list);
  EXPECT_FALSE(Contains(ReadFileBytes(found[1].str()), "BAR.ZIP")) << "the rescued list is the one without the entry";
  EXPECT_TRUE(Contains(ReadFileBytes(found[1].str()), "FOO.ZIP"));
}

// Upload processors append to the source list and to the SALE list while sells and
// hurls run one after another: every line they wrote stays, every sold file's line is in
// the SALE list once, and none is left in the source.
TEST(BatchFileCommandsE2E, SecondWritersAppendToBothListsWhileTheyRun) {
  Board board({"UP", "OTHER"});
  std::vector<std::string> lines = {" Uploads"};
  for (int i = 0; i < 40; ++i) {
    lines.push_back(Entry("S" + std::to_string(i) + ".ZIP", "for sale " + std::to_string(i)));
    board.File("UP/S" + std::to_string(i) + ".ZIP", "s");
  }
  board.List("UP", lines);
  board.List("SALE", {" For sale"});
  board.List("OTHER", {" Other"});
  Uploader into_source(board, "UP", 60, Uploader::Order::kFileThenLine, false);
  Uploader into_target(board, "SALE", 60, Uploader::Order::kFileThenLine, false);
  int n = 0;
  const auto round = [&] {
    if (n >= 40) return;
    const std::string name = "S" + std::to_string(n);
    const Outcome run = board.Run(n % 4 == 3 ? "hurl up " + name + ".zip 'b:\\other'" : "sell up " + name + ".zip");
    EXPECT_EQ(run.code, 0) << run.err;
    ++n;
  };
  ASSERT_TRUE(RoundsBeside(into_source, 5, round));
  ASSERT_TRUE(RoundsBeside(into_target, 0, round));
  while (n < 40) round();
  std::map<std::string, int> in_up, in_sale, in_other;
  const auto count = [](const std::string& path, std::map<std::string, int>& listed) {
    for (const std::string& line : ReadCrLfLines(path)) ++listed[line.substr(0, line.find(' '))];
  };
  count(board.Path("UP/FILES.BBS"), in_up);
  count(board.Path("SALE/FILES.BBS"), in_sale);
  count(board.Path("OTHER/FILES.BBS"), in_other);
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "UP%03d.ZIP", i);
    EXPECT_EQ(in_up[name], 1) << name;
    EXPECT_EQ(in_sale[name], 1) << name;
  }
  for (int i = 0; i < 40; ++i) {
    const std::string name = "S" + std::to_string(i) + ".ZIP";
    EXPECT_EQ(in_up[name], 0) << name;
    EXPECT_EQ((i % 4 == 3 ? in_other : in_sale)[name], 1) << name;
    EXPECT_TRUE(fs::exists(board.Path((i % 4 == 3 ? "OTHER/" : "SALE/") + name))) << name;
  }
}

// An upload processor appends to the SALE list while cleans run: each of its files is
// either gone with its line or there with its line once, never listed without its file
// nor left unlisted.
TEST(BatchFileCommandsE2E, ASecondWriterAppendsToTheSaleListWhileCleansRun) {
  Board board({"UP"});
  board.List("SALE", {" For sale"});
  Uploader uploader(board, "SALE", 60, Uploader::Order::kFileThenLine, false);
  ASSERT_TRUE(RoundsBeside(uploader, 5, [&] {
    const Outcome run = board.Run("clean");
    EXPECT_EQ(run.code, 0) << run.err;
  }));
  std::map<std::string, int> listed;
  for (const std::string& line : ReadCrLfLines(board.Path("SALE/FILES.BBS"))) ++listed[line.substr(0, line.find(' '))];
  EXPECT_EQ(listed[""], 1) << "the header stays";
  for (int n = 0; n < 60; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "UP%03d.ZIP", n);
    EXPECT_EQ(listed[name], fs::exists(board.Path(std::string("SALE/") + name)) ? 1 : 0) << name;
  }
}

// With MULTILINE the commands take the entry's continuation lines along, as the keys do.
TEST(BatchFileCommandsE2E, WithMultiLineTheContinuationLinesGoToo) {
  Board board({"UP", "OTHER"}, "MULTILINE\r\n");
  LayOutFileBoard(board);
  board.List("OTHER", {" Other", Entry("TOOL.EXE", "a tool"), "             | with help", "             + and more",
                       Entry("NEXT.ZIP", "next")});
  board.File("OTHER/TOOL.EXE", "tool");
  board.File("OTHER/NEXT.ZIP", "next");
  // A target list with room for the entry's line but not for its continuation line: the
  // move is taken back.
  board.List("SALE", std::vector<std::string>(511, " -----"));
  const std::string up_list = board.Read("UP/FILES.BBS");
  const Outcome refused = board.Run("sell up foo.zip");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "quaylot: B:\\UP: foo.zip: ABORTING! The target list file has no room for the entry's 2 lines....\n");
  EXPECT_EQ(board.Read("UP/FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Path("SALE/FOO.ZIP")));
  EXPECT_EQ(board.Read("SALE/FILES.BBS"), Joined(std::vector<std::string>(511, " -----")));
  EXPECT_EQ(board.Read("UP/FILES.BBS"), up_list);
  EXPECT_EQ(board.Run("sell --dry-run up foo.zip").err, refused.err);
  fs::remove(board.Path("SALE/FILES.BBS"));

  DryRunThenRun(board, "sell up foo.zip",
                "B:\\UP: would sell FOO.ZIP with 1 continuation line to B:\\SALE (dry run: nothing changed)\n",
                "B:\\UP: sold FOO.ZIP with 1 continuation line to B:\\SALE\n");
  EXPECT_EQ(board.Read("SALE/FILES.BBS"),
            Joined({Wide(Entry("FOO.ZIP", "the foo file")), Wide("             | more about foo")}));
  EXPECT_EQ(ReadTrimmedLines(board.Path("UP/FILES.BBS")),
            (std::vector<std::string>{" Uploads", Entry("BAR.ZIP", "the bar file"), Entry("GONE.ZIP", "never here"),
                                      Entry("BAZ.TXT", "baz")}));
  DryRunThenRun(board, "erase other tool.exe",
                "B:\\OTHER: would erase TOOL.EXE with 2 continuation lines (dry run: nothing changed)\n",
                "B:\\OTHER: erased TOOL.EXE with 2 continuation lines\n");
  EXPECT_EQ(ReadTrimmedLines(board.Path("OTHER/FILES.BBS")), (std::vector<std::string>{" Other", Entry("NEXT.ZIP", "next")}));
}

}  // namespace
}  // namespace quaylot::testing
