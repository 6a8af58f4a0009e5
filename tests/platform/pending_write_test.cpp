// SPDX-License-Identifier: MIT
// The pending copy of an in-place list write, and how the next reader puts a write that
// a crash cut short whole again.
#include "platform/pending_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A state a cut write can leave: the file's bytes, and the copy as it stood then.
struct Cut {
  std::string file;
  PendingWrite copy;
  bool touched;  // a byte of the file was written (else the old text must stay)
};

// Every state a write of `after` over `before` passes through, in the order
// FileLock::Write takes its calls, and inside each: a write over the file's bytes cut
// after any of them, an append only at the end of a page (where a kill cuts one).
// `theirs` was appended by another program after the file was read.
std::vector<Cut> CutsOf(const std::string& before, const std::string& after, const std::string& theirs) {
  std::vector<Cut> cuts;
  PendingWrite copy;
  copy.old_text = before;
  copy.new_text = after;
  std::string file = before + theirs;
  bool touched = false;
  const auto keep = [&] { cuts.push_back({file, copy, touched}); };
  const auto write_at = [&](std::size_t at, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      file[at + i] = bytes[i];
      touched = true;
      keep();
    }
  };
  const auto append = [&](const std::string& bytes) {
    for (const char c : bytes) {
      file.push_back(c);
      touched = true;
      if (file.size() % 4096 == 0) keep();
    }
    keep();
  };
  keep();
  const std::size_t s0 = before.size(), l = after.size();
  std::size_t same = 0;
  while (same < std::min(s0, l) && before[same] == after[same]) ++same;
  if (l > s0) {
    if (!theirs.empty()) {
      copy.moved = theirs;
      keep();
    }
    const std::string tail = after.substr(s0);
    append(tail);
    if (!theirs.empty()) write_at(s0, tail + theirs);
  }
  if (same < std::min(s0, l)) write_at(same, after.substr(same, std::min(s0, l) - same));
  if (l < s0) {
    if (!theirs.empty()) {
      copy.moved = theirs;
      keep();
      write_at(l, theirs);
    }
    file.resize(l + theirs.size());
    keep();
  }
  return cuts;
}

// Whatever the cut, the copy puts the new text whole, with every byte another program
// added before the write or after the cut; and leaves the old text as it is.
TEST(PendingWriteTest, EveryCutIsPutWhole) {
  struct Case {
    const char* what;
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"a line removed", "AAA\r\nBBB\r\nCCC\r\n", "AAA\r\nCCC\r\n"},
      {"a line changed, same length", "AAA\r\nBBB\r\n", "AAA\r\nXYZ\r\n"},
      {"lines added at the end", "AAA\r\n", "AAA\r\nBBB\r\nCCC\r\n"},
      {"a line put first", "BBB\r\nCCC\r\n", "AAA\r\nBBB\r\nCCC\r\n"},
      {"the end mark taken by a line", "AAA\r\n\x1a\x1a", "AAA\r\nBBB\r\n"},
      {"the last line removed", "AAA\r\nBBB\r\n", "AAA\r\n"},
      {"all of it", "AAA\r\n", ""},
      {"a list made from nothing", "", "AAA\r\n"},
      {"a tail across the end of a page", std::string(4000, 'o') + "\r\n", std::string(4000, 'o') + "\r\n" +
                                                                          std::string(600, 'n') + "\r\n"},
  };
  for (const Case& c : cases) {
    for (const std::string theirs : {"", "UP1\r\n"}) {
      for (const std::string later : {"", "UP2\r\n"}) {
        const std::vector<Cut> cuts = CutsOf(c.before, c.after, theirs);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
          SCOPED_TRACE(std::string(c.what) + ", theirs '" + theirs + "', later '" + later + "', cut " +
                       std::to_string(i) + ": " + ::testing::PrintToString(cuts[i].file.substr(0, 80)));
          const std::string now = cuts[i].file + later;
          const std::optional<std::string> whole = WholeAgain(cuts[i].copy, now);
          const std::string result = whole.value_or(now);
          const std::string added = theirs + later;
          if (cuts[i].touched) {
            EXPECT_EQ(result, c.after + added);
          } else {
            EXPECT_TRUE(result == c.before + added || result == c.after + added) << result;
          }
          // Taking the write back gives the old text with what others added.
          EXPECT_EQ(WholeAgain(cuts[i].copy, now, WriteEnd::kOld).value_or(now), c.before + added);
        }
      }
    }
  }
}

// A file that took the inode of a list whose write was cut is no state of that write:
// the copy leaves it alone.
TEST(PendingWriteTest, AnotherFileIsLeftAlone) {
  PendingWrite copy;
  copy.old_text = "AAA\r\nBBB\r\n";
  copy.new_text = "AAA\r\nCCC\r\n";
  for (const std::string now : {"something else entirely\r\n", "AAA\r\nBQQ\r\n", "AA"}) {
    EXPECT_EQ(WholeAgain(copy, now), std::nullopt) << now;
  }
  // Nor one cut shorter than the bytes the write moved for another program.
  copy.new_text = "AAA\r\nBBB\r\nCCC\r\n";
  copy.moved = "UP1\r\n";
  EXPECT_EQ(WholeAgain(copy, "AAA\r\nBBB\r\n"), std::nullopt);
}

// A process's start time as /proc/PID/stat has it (field 22), which a writer names.
std::string StartTimeOf(pid_t pid) {
  const std::string stat = testing::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')') + 2;
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    const std::size_t end = stat.find(' ', at);
    field = stat.substr(at, end - at);
    at = end + 1;
  }
  return field;
}

// A child that runs until it is killed.
pid_t Sleeper() {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  return child;
}

std::string ThisHost() { return ThisWriter().substr(0, ThisWriter().find('-')); }

// A line that a writer waiting for our locks appended after a crash cut the write before
// its tail went on, beginning as the tail begins: its bytes are its own.
TEST(PendingWriteTest, ALineAppendedAfterTheCrashIsNotTakenForTheTail) {
  PendingWrite copy;
  copy.old_text = "AAA\r\n";
  copy.new_text = "AAA\r\nNEW1.ZIP  ours\r\n";
  const std::string now = copy.old_text + "NEW2.ZIP  theirs\r\n";
  EXPECT_EQ(WholeAgain(copy, now), std::nullopt);
  EXPECT_EQ(WholeAgain(copy, now, WriteEnd::kOld), std::nullopt);
}

// Bytes appended in the moment between the last look at the file's size and the tail's
// append are noted only after it: a crash before that note leaves the tail behind them.
TEST(PendingWriteTest, ATailBehindBytesNotYetNotedIsFound) {
  PendingWrite copy;
  copy.old_text = "AAA\r\n";
  copy.new_text = "AAA\r\nBBB\r\n";
  copy.moved = "UP1\r\n";
  const std::string now = "AAA\r\nUP1\r\nUP2\r\nBBB\r\nUP3\r\n";
  EXPECT_EQ(WholeAgain(copy, now), "AAA\r\nBBB\r\nUP1\r\nUP2\r\nUP3\r\n");
  EXPECT_EQ(WholeAgain(copy, now, WriteEnd::kOld), "AAA\r\nUP1\r\nUP2\r\nUP3\r\n");
  copy.moved.clear();
  EXPECT_EQ(WholeAgain(copy, "AAA\r\nUP2\r\nBBB\r\nUP3\r\n"), "AAA\r\nBBB\r\nUP2\r\nUP3\r\n");
}

// Another node's unlocked append that its kernel placed at a stale end of the file: past
// the end our write left (a hole of NUL bytes before it) or over the end of our text.
// What the read-back after our write must make of the file, and what it must leave alone.
TEST(StaleAppendTest, TheAppendGoesBehindOurTextWhole) {
  const std::string ours = "F1.ZIP  one\r\nF2.ZIP  two\r\n";
  const std::string up = "UP.ZIP  an upload\r\n";
  struct Case {
    const char* what;
    std::string now;
    std::optional<std::string> whole;
  };
  const std::vector<Case> cases = {
      {"a hole before it", ours + std::string(9, '\0') + up, ours + up},
      {"over our last line", ours.substr(0, 20) + up, ours + up},
      {"over our end and past it", ours.substr(0, 13) + up + "UP2.ZIP  and one more\r\n",
       ours + up + "UP2.ZIP  and one more\r\n"},
      {"nothing else", ours, std::nullopt},
      {"an append at the true end", ours + up, std::nullopt},
      {"our text cut short", ours.substr(0, 20), std::nullopt},
      {"nothing but a hole", ours + std::string(4, '\0'), std::nullopt},
      {"a hole before bytes that end no line", ours + std::string(4, '\0') + "UP.ZIP", std::nullopt},
      {"NUL bytes inside the append", ours.substr(0, 20) + std::string("U\0P\r\n", 5), std::nullopt},
      {"our text changed in place, the rest standing", "F1.ZIP  ONE\r\nF2.ZIP  two\r\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StaleAppendRepair(ours, c.now), c.whole) << c.what;
}

class PendingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", state.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }
  std::string CopyPath() const { return state.Path("quaylot/pending/1a-2b"); }

  TempDir state;
};

TEST_F(PendingFileTest, ACopyReadsBackWholeAndATornNoteIsLeftOut) {
  PendingWrite copy{"/srv/bbs/FILES.BBS", 0x1a, 0x2b, 7, ThisWriter(), std::string("old\r\n\0\x1a", 7), "new\r\n", {}};
  ASSERT_EQ(SavePendingWrite(copy), dos::kOk);
  EXPECT_TRUE(HasPendingWrite(0x1a, 0x2b));
  struct stat st {};
  ASSERT_EQ(stat(CopyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(state.Path("quaylot/pending").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(NoteMovedBytes(copy, "up\r\n"), dos::kOk);
  ASSERT_EQ(NoteMovedBytes(copy, "more\r\n"), dos::kOk);
  // A crash while the second note was added: only its front is on the disk.
  fs::resize_file(CopyPath(), fs::file_size(CopyPath()) - 3);
  const std::optional<PendingWrite> read = LoadPendingWrite(0x1a, 0x2b);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->host, copy.host);
  EXPECT_EQ(read->born_ns, 7);
  EXPECT_EQ(read->writer, copy.writer);
  EXPECT_EQ(read->old_text, copy.old_text);
  EXPECT_EQ(read->new_text, copy.new_text);
  EXPECT_EQ(read->moved, "up\r\n");
  DropPendingWrite(0x1a, 0x2b);
  EXPECT_FALSE(HasPendingWrite(0x1a, 0x2b));
  EXPECT_EQ(LoadPendingWrite(0x1a, 0x2b), std::nullopt);
}

TEST_F(PendingFileTest, ACopyThatDoesNotReadWholeIsRemoved) {
  PendingWrite copy{"/srv/bbs/FILES.BBS", 0x1a, 0x2b, 0, ThisWriter(), "old", "new", {}};
  ASSERT_EQ(SavePendingWrite(copy), dos::kOk);
  fs::resize_file(CopyPath(), 40);  // the new text is gone
  EXPECT_EQ(LoadPendingWrite(0x1a, 0x2b), std::nullopt);
  EXPECT_FALSE(fs::exists(CopyPath()));
}

TEST_F(PendingFileTest, AWriterHasEndedUnlessItRunsElsewhereOnThisHost) {
  EXPECT_TRUE(WriterEnded(ThisWriter())) << "this process does not write while it reads";
  const pid_t child = Sleeper();
  const std::string running = ThisHost() + "-" + std::to_string(child) + "-" + StartTimeOf(child);
  EXPECT_FALSE(WriterEnded(running));
  EXPECT_TRUE(WriterEnded(ThisHost() + "-" + std::to_string(child) + "-1"));  // the id used again
  EXPECT_TRUE(WriterEnded("0000-" + std::to_string(child) + "-" + StartTimeOf(child)));  // another host
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(WriterEnded(running));
}

// The next reader of a list finds the copy of a write that was cut and puts it whole,
// under the list's locks; a write whose writer still runs is its own to finish, and a
// copy made for another file that had the inode goes without a change.
class RepairTest : public PendingFileTest {
 protected:
  // Old "AAA\r\nBBB\r\n" (10 bytes), new "AAA\r\nCCCCCC\r\n" (13): the tail "C\r\n" went
  // on at 10, then the write of the front was cut after "AAA\r\nCC".
  PendingWrite CopyOfACutWrite(const std::string& writer) {
    area.Write("FILES.BBS", "AAA\r\nCCB\r\nC\r\n");
    struct stat st {};
    EXPECT_EQ(stat(area.Path("FILES.BBS").c_str(), &st), 0);
    return PendingWrite{area.Path("FILES.BBS"), st.st_dev, st.st_ino, 0, writer, "AAA\r\nBBB\r\n", "AAA\r\nCCCCCC\r\n", {}};
  }
  std::vector<std::string> ReadAsAList() {
    TextReader reader;
    EXPECT_EQ(reader.OpenList(files, FilePath::Entry(area.Path(), "FILES.BBS")), dos::kOk);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    return lines;
  }

  FileServices files;
  TempDir area;
};

TEST_F(RepairTest, TheNextReadPutsACutWriteWhole) {
  const PendingWrite copy = CopyOfACutWrite(ThisHost() + "-999999999-1");
  ASSERT_EQ(SavePendingWrite(copy), dos::kOk);
  EXPECT_EQ(ReadAsAList(), (std::vector<std::string>{"AAA", "CCCCCC"}));
  EXPECT_EQ(area.Read("FILES.BBS"), "AAA\r\nCCCCCC\r\n");
  EXPECT_TRUE(fs::is_empty(state.Path("quaylot/pending")));
}

TEST_F(RepairTest, ALiveWritersCopyAndAnotherFilesCopyAreLeftAlone) {
  const pid_t child = Sleeper();
  PendingWrite copy = CopyOfACutWrite(ThisHost() + "-" + std::to_string(child) + "-" + StartTimeOf(child));
  ASSERT_EQ(SavePendingWrite(copy), dos::kOk);
  const std::vector<std::string> cut = {"AAA", "CCB", "C"};
  EXPECT_EQ(ReadAsAList(), cut);
  EXPECT_TRUE(HasPendingWrite(copy.device, copy.inode));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  // Made for a file that had the inode before: born at another time, at another path.
  copy.born_ns = 1;
  copy.host = area.Path("OLD.BBS");
  ASSERT_EQ(SavePendingWrite(copy), dos::kOk);
  EXPECT_EQ(ReadAsAList(), cut);
  EXPECT_FALSE(HasPendingWrite(copy.device, copy.inode));
}

}  // namespace
}  // namespace quaylot
