// SPDX-License-Identifier: MIT
#include "commands/undo_act.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/add_uploads.h"
#include "commands/alter.h"
#include "commands/erase_clean.h"
#include "commands/move_mode.h"
#include "commands/rename_copy.h"
#include "commands/sell_hurl.h"
#include "commands/undo_key.h"
#include "console/console.h"
#include "undo_board.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::BoardSnapshot;
using testing::Entry;
using testing::UndoBoard;

// The area lists and files every fixed case starts from.
void WriteSmallBoard(UndoBoard& b) {
  // Cases pick lines of this list by number: 1 is the heading, 2 ONE.ZIP, 3 its continuation, 4
  // TWO.ZIP, 5 GONE.ZIP, which has no file, and 6 THREE.ZIP. Adding or moving a line here shifts
  // what every GoTo below lands on.
  b.board().WriteList("a", {" Area A", Entry("ONE.ZIP", "the first"), "  one continued", Entry("TWO.ZIP", "the second"),
                            Entry("GONE.ZIP", "missing"), Entry("THREE.ZIP", "the third")});
  b.board().WriteList("b", {" Area B", Entry("BEE.ZIP", "in b")});
  b.board().WriteList("sale", {" Sale", Entry("OLD.ZIP", "sold long ago")});
  b.board().WriteFile("a/ONE.ZIP", 1000, 1991, 3, 5);
  b.board().WriteFile("a/TWO.ZIP", 2000, 1992, 4, 6);
  b.board().WriteFile("a/THREE.ZIP", 3000, 1993, 5, 7);
  b.board().WriteFile("a/NEW.ZIP", 40, 1994, 6, 8);  // not listed: for N
  b.board().WriteFile("b/BEE.ZIP", 500, 1995, 7, 9);
  b.board().WriteFile("sale/OLD.ZIP", 600, 1996, 8, 10);
  // Brings the lists into the form a save gives them. Otherwise the first save in a test could
  // change bytes the act never touched, and the snapshot comparison would report them.
  b.Settle();
}

// An act expects area a open on the file menu and queues its keys before it calls the command. It
// may leave its list change in memory only; the caller writes that with Leave.
struct ActCase {
  const char* name;
  std::function<void(UndoBoard&)> act;
};

const std::vector<ActCase>& ActCases() {
  static const std::vector<ActCase> cases = {
      {"erase", [](UndoBoard& b) { b.GoTo(2); b.console().Key('Y'); EraseEntry(b.program()); }},
      {"sell", [](UndoBoard& b) { b.GoTo(4); b.console().Key('Y'); SellEntry(b.program()); }},
      {"hurl", [](UndoBoard& b) { b.GoTo(6); b.TypeTarget(b.board().DirText("b")); HurlEntry(b.program()); }},
      {"copy", [](UndoBoard& b) { b.GoTo(2); b.TypeTarget(b.board().DirText("b")); CopyEntry(b.program()); }},
      {"rename", [](UndoBoard& b) { b.GoTo(4); b.console().Type("RENAMED.ZIP\r"); RenameEntry(b.program()); }},
      {"alter", [](UndoBoard& b) { b.GoTo(4); b.console().Type("new words \r"); Alter(b.program()); }},
      {"del", [](UndoBoard& b) { b.GoTo(3); DeleteLine(b.program()); }},
      {"ins", [](UndoBoard& b) { b.GoTo(2); InsertLine(b.program()); }},
      {"move", [](UndoBoard& b) {
         b.GoTo(2);
         b.console().Extended(scan::kDown);
         b.console().Extended(scan::kDown);
         b.console().Key(13);
         b.program().MenuState = Menu::kMoveMode;
         MoveLine(b.program());
       }},
      {"new", [](UndoBoard& b) { AddUploads(b.program()); }},
      {"clean", [](UndoBoard& b) {
         b.Leave();
         b.console().Key('Y');
         CleanSaleDir(b.program());
       }},
  };
  return cases;
}

TEST(Undo, EveryActComesBackByteForByte) {
  for (const ActCase& c : ActCases()) {
    SCOPED_TRACE(c.name);
    // A fresh board for each case keeps the acts of one case out of the journal the next one
    // reads.
    UndoBoard b;
    WriteSmallBoard(b);
    const BoardSnapshot start = b.Snapshot();
    b.Open("a");
    c.act(b);
    // UndoNewest opens the directory again from disk, so an unsaved change would be lost before it
    // could be undone.
    b.Leave();
    // Without this check a command that did nothing would pass, since the board would equal its
    // start anyway.
    ASSERT_NE(testing::Difference(b.Snapshot(), start), "") << "the act changed nothing";
    std::string why;
    ASSERT_TRUE(b.UndoNewest(why)) << why;
    EXPECT_EQ(testing::Difference(b.Snapshot(), start), "");
    // Undone once: U has nothing more to do there.
    EXPECT_FALSE(b.UndoNewest(why));
  }
}

TEST(Undo, UShowsTheActAndOnlyYUndoesIt) {
  UndoBoard b;
  WriteSmallBoard(b);
  b.Open("a");
  b.GoTo(3);
  DeleteLine(b.program());
  b.console().Key('N');
  UndoLastAct(b.program());
  // The last screen kept at a key read is the one that showed the question. RowText is indexed
  // from 0, so offset 28 is column 29.
  const Screen& asked = b.console().at_keys.back();
  EXPECT_EQ(asked.RowText(25).substr(28, 17), "Undo Del line 3 ?");
  EXPECT_EQ(asked.RowText(24).substr(0, 18), "Last change here: ");
  EXPECT_NE(asked.RowText(24).find(" by "), std::string::npos);
  EXPECT_NE(TrimTrailingBlanks(FetchLine(b.program(), 3)), "  one continued");  // nothing undone, and the deletion still in memory
  EXPECT_TRUE(b.program().ListChanged);

  // The lower-case letter must count as a yes too.
  b.console().Key('y');
  UndoLastAct(b.program());
  EXPECT_EQ(b.program().screen().RowText(24), std::string(80, ' '));
  EXPECT_FALSE(b.program().ListChanged);  // saved before the undo, loaded again after
  EXPECT_EQ(TrimTrailingBlanks(FetchLine(b.program(), 3)), "  one continued");
}

TEST(Undo, SeveralUsWalkBackAndOtherDirectoriesWait) {
  UndoBoard b;
  WriteSmallBoard(b);
  const BoardSnapshot start = b.Snapshot();
  b.Open("b");
  // Three acts in two directories: an Ins in b, then a Sell and an Alter in a. Saving b before
  // opening a keeps the inserted line.
  b.GoTo(1);
  InsertLine(b.program());
  b.Leave();
  b.Open("a");
  b.GoTo(2);
  b.console().Key('Y');
  SellEntry(b.program());
  b.GoTo(1);
  b.console().Type("x\r");
  Alter(b.program());
  // The first U takes back the Alter and the second the Sell, newest first. Each asks its own
  // question, so each needs its own Y.
  for (int i = 0; i < 2; ++i) {
    b.console().Key('Y');
    UndoLastAct(b.program());
  }
  // Drops earlier waits, so that the notice read next can only come from this call.
  b.console().waits.clear();
  b.console().Key('Y');
  UndoLastAct(b.program());  // the act in b is not this directory's
  EXPECT_EQ(b.console().Notices().back(), "Nothing here to undo....");
  b.Leave();
  b.Open("b");
  b.console().Key('Y');
  UndoLastAct(b.program());
  // No Leave comes before this snapshot: the undo itself must have written the list of b to disk.
  EXPECT_EQ(testing::Difference(b.Snapshot(), start), "");
}

TEST(Undo, SaysWhyAFileCannotComeBack) {
  // The meddling happens after the Sell is saved and before its undo, as if another program had
  // touched the files in between.
  struct Case {
    const char* name;
    std::function<void(UndoBoard&)> meddle;
    const char* reason;
  };
  // TWO.ZIP has 2000 bytes when sold, so a size of 2001 is enough to show that the file in SALE is
  // no longer the one that was moved.
  const std::vector<Case> cases = {
      {"grown in SALE", [](UndoBoard& b) { b.board().WriteFile("sale/TWO.ZIP", 2001); }, "TWO.ZIP in "},
      {"gone from SALE", [](UndoBoard& b) { fs::remove(b.board().Path("sale/TWO.ZIP")); }, "is no longer in"},
      {"name taken again", [](UndoBoard& b) { b.board().WriteFile("a/TWO.ZIP", 5); }, "another TWO.ZIP is in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UndoBoard b;
    WriteSmallBoard(b);
    b.Open("a");
    b.GoTo(4);
    b.console().Key('Y');
    SellEntry(b.program());
    b.Leave();
    c.meddle(b);
    // Taken after the meddling, because a refused undo must keep the meddled board, not restore
    // the first one.
    const BoardSnapshot before = b.Snapshot();
    std::string why;
    EXPECT_FALSE(b.UndoNewest(why));
    EXPECT_NE(why.find("ABORTING! Cannot undo Sell TWO.ZIP: "), std::string::npos) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(testing::Difference(b.Snapshot(), before), "");  // nothing half done
  }
}

// The journal is read back: an act edited to name a file outside its area, or a "copy"
// of another name, moves and deletes nothing.
TEST(Undo, AnEditedJournalReachesNoOtherFile) {
  UndoBoard b;
  WriteSmallBoard(b);
  const BoardSnapshot start = b.Snapshot();
  struct Case {
    const char* name;
    JournalFile file;
    const char* reason;
  };
  const std::string a = b.board().DirText("a");
  const std::string other = b.board().DirText("b");
  // Modification time in nanoseconds since the epoch: 3 s and 5 ns give 3000000005. The seconds
  // are widened to 64 bits before they are multiplied, so the product does not overflow.
  const auto time_of = [&](const char* path) {
    struct stat st {};
    stat(b.board().Path(path).c_str(), &st);
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  };
  // Each would be undone as written: the files are there with these sizes and times.
  const std::vector<Case> cases = {
      {"a move into another area",
       {JournalFile::How::kMove, other + "\\TAKEN.ZIP", a + "\\ONE.ZIP", "", 1000, time_of("a/ONE.ZIP")},
       "is not of this area"},
      {"a copy under another name",
       {JournalFile::How::kCopy, a + "\\ONE.ZIP", other + "\\BEE.ZIP", "", 500, time_of("b/BEE.ZIP")},
       "has another name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry is built in memory and given straight to UndoAct, so the checks met here are those
    // of the undo itself and not of the code that reads the journal.
    JournalEntry entry;
    entry.done = true;
    entry.act.id = "edited";
    entry.act.act = "sell";
    entry.act.area = a;
    entry.act.files = {c.file};
    const UndoOutcome outcome = UndoAct(b.program(), entry, false);
    EXPECT_FALSE(outcome.undone);
    EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
    EXPECT_EQ(testing::Difference(b.Snapshot(), start), "");
  }
}

TEST(Undo, ListLinesChangedSinceAreLeftAlone) {
  UndoBoard b;
  WriteSmallBoard(b);
  b.Open("a");
  b.GoTo(4);
  b.console().Type("new words \r");
  Alter(b.program());
  b.Leave();
  // Another writer changed the altered line again.
  std::vector<std::string> lines = b.board().ReadLines("a/FILES.BBS");
  lines[3] = Entry("TWO.ZIP", "someone else's words");
  b.board().WriteList("a", lines);
  std::string why;
  EXPECT_FALSE(b.UndoNewest(why));
  EXPECT_NE(why.find("changed since"), std::string::npos) << why;
  EXPECT_EQ(b.board().ReadLines("a/FILES.BBS")[3], Entry("TWO.ZIP", "someone else's words"));
}

TEST(Undo, WithoutTrashAnEraseGivesTheLineBackAndSaysTheFileIsGone) {
  // The empty extra configuration leaves out the TRASH line, so the erased file is not kept
  // anywhere it could come back from.
  UndoBoard b(fs::temp_directory_path(), "");
  WriteSmallBoard(b);
  const std::string list = b.board().Read("a/FILES.BBS");
  b.Open("a");
  b.GoTo(2);
  b.console().Key('Y');
  EraseEntry(b.program());
  b.Leave();
  EXPECT_FALSE(b.board().Exists("a/ONE.ZIP"));
  b.Open("a");
  b.console().waits.clear();
  b.console().Key('Y');
  UndoLastAct(b.program());
  b.Leave();
  // The list must match byte for byte although ONE.ZIP itself stays gone: the undo does the part
  // it can and the notice tells the rest.
  EXPECT_EQ(b.board().Read("a/FILES.BBS"), list);
  ASSERT_FALSE(b.console().Notices().empty());
  EXPECT_EQ(b.console().Notices().back(), "Undone; ONE.ZIP was deleted: only its line comes back....");
}

TEST(Undo, AJournalThatCannotBeWrittenStopsNothingAndIsToldOnce) {
  UndoBoard b;
  WriteSmallBoard(b);
  // /dev/null is not a directory, so no path below it can be opened or created, not even by root.
  testing::ScopedEnvironment nowhere{"QUAYLOT_JOURNAL", "/dev/null/journal"};
  b.Open("a");
  b.GoTo(3);
  DeleteLine(b.program());
  // The 40 characters compared end at the opening parenthesis; the reason that follows is left out
  // of the comparison.
  EXPECT_EQ(b.program().JournalNotice.substr(0, 40), "WARNING! The journal cannot be written (");
  b.program().JournalNotice.clear();  // told
  b.GoTo(2);
  b.console().Key('Y');
  EraseEntry(b.program());
  EXPECT_EQ(b.program().JournalNotice, "");  // once a run
  b.Leave();
  // Six lines less the deleted continuation and the erased entry leave four.
  EXPECT_EQ(b.board().ReadLines("a/FILES.BBS").size(), 4u);
  EXPECT_FALSE(b.board().Exists("a/ONE.ZIP"));
}

TEST(Undo, AnotherWritersLinesStayThroughTheUndo) {
  UndoBoard b;
  WriteSmallBoard(b);
  b.Open("a");
  b.GoTo(4);
  b.console().Key('Y');
  SellEntry(b.program());
  b.Leave();
  // An upload processor appends to both lists the undo writes, under lockf, for as long
  // as the undo runs.
  const std::string a_list = b.board().Path("a/FILES.BBS");
  const std::string sale_list = b.board().Path("sale/FILES.BBS");
  // The pipe lets the child say when it is well under way, so the undo is sure to start on lists
  // that already hold foreign lines.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(ready[0]);
    for (int i = 0;; ++i) {
      for (const std::string& path : {a_list, sale_list}) {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        // _exit ends the child without running exit handlers or flushing the stdio buffers it
        // inherited from the test process.
        if (fd < 0) _exit(1);
        // Length 0 locks from the current offset to the end, however far the file grows. The
        // offset is still 0 just after open, so this covers the whole list until close releases
        // it.
        if (lockf(fd, F_LOCK, 0) != 0) _exit(1);
        const std::string line = "UP" + std::to_string(i) + ".ZIP    uploaded meanwhile\r\n";
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
        close(fd);
      }
      // Four rounds, 0 to 3, are in both lists by now, which is why at least UP3 is expected
      // below.
      if (i == 3) {
        const char go = 1;
        if (write(ready[1], &go, 1) != 1) _exit(1);
      }
      usleep(200);
    }
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 and the
  // test fail instead of waiting forever.
  close(ready[1]);
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  std::string why;
  const bool undone = b.UndoNewest(why);
  // The writer is stopped and reaped before the result is checked, so a failed undo does not leave
  // it running, and the lists no longer change while they are read.
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  close(ready[0]);
  ASSERT_TRUE(undone) << why;
  for (const std::string dir : {"a", "sale"}) {
    SCOPED_TRACE(dir);
    const std::vector<std::string> lines = b.board().ReadLines(dir + "/FILES.BBS");
    std::set<std::string> seen;
    int highest = -1;
    for (const std::string& line : lines) {
      if (line.rfind("UP", 0) != 0) continue;
      EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
      // stoi stops at the first character that is no digit: "UP12.ZIP" gives 12.
      highest = std::max(highest, std::stoi(line.substr(2)));
    }
    // Every line the writer finished is there once (the last may have been cut by the kill).
    EXPECT_GE(highest, 3);
    // The highest number is left out, since the kill may have come before its round was complete
    // in both lists.
    for (int i = 0; i < highest; ++i) {
      EXPECT_TRUE(seen.contains("UP" + std::to_string(i) + ".ZIP    uploaded meanwhile")) << "lost: UP" << i;
    }
  }
  EXPECT_TRUE(b.board().Exists("a/TWO.ZIP"));
  EXPECT_FALSE(b.board().Exists("sale/TWO.ZIP"));
  const std::vector<std::string> a_lines = b.board().ReadLines("a/FILES.BBS");
  EXPECT_EQ(TrimTrailingBlanks(a_lines[3]), Entry("TWO.ZIP", "the second"));
}

// ---- The property: any sequence of acts, undone newest first, gives the board back.

class RandomBoard {
 public:
  // All choices for the board and its acts draw on this one generator, so a seed stands for a
  // whole run.
  explicit RandomBoard(std::uint32_t seed) : random_(seed) {}

  void Write(UndoBoard& b) {
    int n = 0;
    for (const std::string dir : {"a", "b", "sale"}) {
      std::vector<std::string> lines = {" Area " + dir};
      const int entries = Pick(1, 6);
      for (int i = 0; i < entries; ++i) {
        const std::string name = NewName();
        lines.push_back(Entry(name, "description " + std::to_string(++n)));
        if (Pick(0, 3) == 0) lines.push_back("  | more about " + name);
        // About one entry in six gets no file and stays a missing one. Days stop at 28 so that
        // every month has them, and a size of 0 is allowed.
        if (Pick(0, 5) != 0) b.board().WriteFile(dir + "/" + name, static_cast<std::size_t>(Pick(0, 3000)), Pick(1985, 2020), Pick(1, 12), Pick(1, 28));
      }
      // A file without a line in about one directory in four gives AddUploads something to find.
      if (Pick(0, 3) == 0) b.board().WriteFile(dir + "/" + NewName(), static_cast<std::size_t>(Pick(1, 100)));
      b.board().WriteList(dir, lines);
    }
    b.Settle();
  }

  // One act in the open directory, when the list has a line it fits.
  void Act(UndoBoard& b) {
    Program& program = b.program();
    const int lines = program.ListView.LineCount;
    b.GoTo(Pick(1, lines));
    // A 0 in NoFile marks an entry whose file is present; acts on files are skipped for other
    // lines.
    const bool file = program.EntryInfo.NoFile[program.ListView.Current] == 0;
    const std::string name(file ? NameField(FetchLine(program, program.ListView.Current)) : "");
    const std::string other = b.open_dir() == "a" ? "b" : "a";
    // Eleven equal choices. Hurl and Copy share two of them and split these evenly, so each is
    // drawn as often as any other act, 1 in 11.
    switch (Pick(0, 10)) {
      case 0:
        if (file) {
          b.console().Key('Y');
          EraseEntry(program);
        }
        break;
      case 1:
        // Names start out unique, but a Copy puts the same name in two areas. Selling both would
        // replace the first file in SALE, hence the check.
        if (file && b.open_dir() != "sale" && !b.board().Exists("sale/" + name)) {
          b.console().Key('Y');
          SellEntry(program);
        }
        break;
      case 2:
      case 3:
        if (file && !b.board().Exists(other + "/" + name)) {
          b.TypeTarget(b.board().DirText(other));
          if (Pick(0, 1) == 0) {
            HurlEntry(program);
          } else {
            CopyEntry(program);
          }
        }
        break;
      case 4:
        if (file) {
          b.console().Type(NewName() + "\r");
          RenameEntry(program);
        }
        break;
      case 5:
        b.console().Type(std::string(static_cast<std::size_t>(Pick(1, 5)), 'w') + " \r");
        Alter(program);
        break;
      case 6:
        DeleteLine(program);
        break;
      case 7:
        if (lines < 500) InsertLine(program);
        break;
      case 8:
        // Up to four steps, each up or down at random, so the line may also be dropped where it
        // was picked up.
        for (int i = Pick(0, 4); i > 0; --i) b.console().Extended(Pick(0, 1) == 0 ? scan::kDown : scan::kUp);
        b.console().Key(13);
        program.MenuState = Menu::kMoveMode;
        MoveLine(program);
        break;
      case 9:
        AddUploads(program);
        break;
      case 10:
        // Open below loads the list from disk again, so changes still in memory have to be saved
        // first.
        b.Leave();
        b.console().Key('Y');
        CleanSaleDir(program);
        b.Open(b.open_dir());
        break;
    }
    // Keys a command had no use for (Alter leaves the entry of a missing file alone).
    while (b.console().PendingKeys() > 0) b.console().ReadKey();
  }

  // Both ends are included: Pick(0, 3) == 0 holds once in four draws.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  // Names no area holds yet, so that no act replaces another file.
  std::string NewName() {
    const std::string number = std::to_string(++names_);
    // Pads to seven digits: 12 becomes F0000012.ZIP, twelve characters, which just fills the name
    // field. The min keeps the unsigned subtraction from wrapping for longer numbers.
    return "F" + std::string(7 - std::min<std::size_t>(7, number.size()), '0') + number + ".ZIP";
  }
  std::mt19937 random_;
  int names_ = 0;
};

// A tmpfs, where there is one, keeps a thousand boards and their flushes quick.
fs::path QuickParent() {
  // The overload with an error code reports a missing /dev/shm as false instead of throwing.
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

TEST(Undo, AnySequenceOfActsUndoneNewestFirstGivesTheBoardBack) {
  const char* count_text = std::getenv("QUAYLOT_UNDO_SEQUENCES");
  const int sequences = count_text != nullptr ? std::atoi(count_text) : 1000;
  const char* seed_text = std::getenv("QUAYLOT_UNDO_SEED");
  const std::uint32_t first_seed = seed_text != nullptr ? static_cast<std::uint32_t>(std::atoll(seed_text)) : 1;
  int acts_made = 0;
  for (int s = 0; s < sequences; ++s) {
    const std::uint32_t seed = first_seed + static_cast<std::uint32_t>(s);
    // A failure prints the two settings that run just this sequence again.
    SCOPED_TRACE("QUAYLOT_UNDO_SEED=" + std::to_string(seed) + " QUAYLOT_UNDO_SEQUENCES=1");
    // Every other board takes entries' continuation lines along (MULTILINE).
    UndoBoard b(QuickParent(), seed % 2 == 0 ? "TRASH\r\n" : "TRASH\r\nMULTILINE\r\n");
    b.console().keep_key_screens = false;
    RandomBoard random(seed);
    random.Write(b);
    const BoardSnapshot start = b.Snapshot();
    b.Open("a");
    for (int i = random.Pick(1, 8); i > 0; --i) {
      if (random.Pick(0, 4) == 0) {
        // Saved before the switch, or the new list would replace unsaved changes in memory.
        b.Leave();
        b.Open(std::vector<std::string>{"a", "b", "sale"}[static_cast<std::size_t>(random.Pick(0, 2))]);
      }
      random.Act(b);
    }
    b.Leave();
    std::string why;
    for (int undone = 0;; ++undone) {
      // At most eight acts are made, so this bound only ends a loop in which undone acts keep
      // coming back.
      ASSERT_LT(undone, 100);
      if (!b.UndoNewest(why)) break;
      ++acts_made;
    }
    // UndoNewest returns false both when nothing is left and when an undo is refused. Only a
    // refusal fills in the reason, so an empty one means the journal was walked to its end.
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_EQ(testing::Difference(b.Snapshot(), start), "");
  }
  RecordProperty("acts", acts_made);
}

}  // namespace
}  // namespace quaylot
