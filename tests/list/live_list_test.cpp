// SPDX-License-Identifier: MIT
// Lists that other programs write while Quaylot has them open: upload processors that
// lock with lockf or flock(1) or not at all, a writer that keeps the list open, an editor
// that replaces it, a script; and list files that are links.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "console/memory_console.h"
#include "support/board.h"
#include "support/process_state.h"
#include "support/scoped_limit.h"
#include "support/tmux.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::BlockedIn;
using testing::Entry;
using testing::HoldsOpen;
using testing::ProcText;
using testing::WaitUntil;
using testing::TestBoard;

// A second process: runs `script` with sh in the board's directory and waits for it.
void Shell(const std::string& script) { ASSERT_EQ(std::system(("sh -c " + testing::ShellQuote(script)).c_str()), 0); }

// Runs `body` in a child process, which ends with its result.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  return child;
}

pid_t ShellChild(const std::string& script) {
  return Spawn([script] { return execl("/bin/sh", "sh", "-c", script.c_str(), nullptr); });
}

// Whether the child `pid` ended, and with exit code 0.
bool EndedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteLine(int fd, const std::string& line) {
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// An upload processor that locks the usual way, without checking that the name still
// holds the file it locked: O_APPEND, lockf, one line, close.
pid_t LockfWriter(const std::string& path, const std::string& line) {
  return Spawn([=] {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    return fd >= 0 && lockf(fd, F_LOCK, 0) == 0 && WriteLine(fd, line) && close(fd) == 0 ? 0 : 1;
  });
}

// SaveList in a second process. Held, it is stopped by strace right before its first
// fsync, the first call of its write: the list is locked there, leased where the kernel
// grants it, and read, and no byte of it written yet; so that another writer can be
// made to run at exactly that moment.
class SaveInChild {
 public:
  // `log`: where strace writes what it sees of a held save.
  SaveInChild(Program& program, bool held, std::string log = {}) : log_(std::move(log)) {
    if (pipe(go_) != 0) return;
    pid_ = Spawn([&] {
      char byte;
      if (read(go_[0], &byte, 1) != 1) return 2;
      return SaveList(program).ok() ? 0 : 1;
    });
    close(go_[0]);
    if (held) {
      const std::string pid = std::to_string(pid_);
      tracer_ = Spawn([&] {
        return execlp("strace", "strace", "-q", "-o", log_.c_str(), "-p", pid.c_str(), "-e", "trace=fsync", "-e",
                      "inject=fsync:error=EINTR:signal=SIGSTOP:when=1", nullptr);
      });
    }
  }
  ~SaveInChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (tracer_ > 0) waitpid(tracer_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

  // Starts the save; a held one runs until it stands before its write.
  ::testing::AssertionResult Start() {
    if (tracer_ > 0 && !WaitUntil([&] { return ProcText(pid_, "status").find("TracerPid:\t" + std::to_string(tracer_)) !=
                                               std::string::npos; })) {
      return ::testing::AssertionFailure() << "strace did not take the save (is it installed?)";
    }
    if (write(go_[1], "x", 1) != 1) return ::testing::AssertionFailure() << "the save did not start";
    // Not the state letter: a tracee shows 't' in each of strace's own brief stops too.
    if (tracer_ > 0 && !WaitUntil([&] { return testing::ReadFileBytes(log_).find("stopped by SIGSTOP") != std::string::npos; })) {
      return ::testing::AssertionFailure() << "the save did not stop at its write:\n" << testing::ReadFileBytes(log_);
    }
    return ::testing::AssertionSuccess();
  }
  // Lets a held save go on; whether it saved.
  bool Saved() {
    if (tracer_ > 0) kill(pid_, SIGCONT);
    const bool saved = EndedWell(pid_);
    pid_ = -1;
    if (tracer_ > 0) waitpid(tracer_, nullptr, 0);
    tracer_ = -1;
    return saved;
  }

 private:
  std::string log_;
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  pid_t tracer_ = -1;
};

class LiveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", board.Path("state").c_str(), 1);
    AllocateLineStore(program);
    board.dir().MakeDir("area");
    program.Settings.ListFileName = "FILES.BBS";
    board.WriteList("area", {" Area", Entry("ONE.ZIP", "first"), Entry("TWO.ZIP", "second"),
                             Entry("THREE.ZIP", "third")});
    for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) board.WriteFile(std::string("area/") + name, 10);
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }

  ListResult Load() {
    StoreLine(program, PadRight(board.DirText("area"), 40) + "  an area", 1);
    program.ListView.Current = 1;
    program.ListLoaded = false;
    return LoadList(program);
  }
  // Del on line n, as the file menu does it.
  void RemoveLine(int n) {
    for (int i = n; i < program.ListView.LineCount; ++i) {
      StoreLine(program, FetchLine(program, static_cast<std::int16_t>(i + 1)), static_cast<std::int16_t>(i));
      program.EntryInfo.NoFile[static_cast<std::size_t>(i)] = program.EntryInfo.NoFile[static_cast<std::size_t>(i + 1)];
    }
    --program.ListView.LineCount;
    program.ListChanged = true;
  }
  // Ins on line n, and the line typed there.
  void InsertLine(int n, const std::string& text) {
    for (int i = program.ListView.LineCount; i >= n; --i) {
      StoreLine(program, FetchLine(program, static_cast<std::int16_t>(i)), static_cast<std::int16_t>(i + 1));
      program.EntryInfo.NoFile[static_cast<std::size_t>(i + 1)] = program.EntryInfo.NoFile[static_cast<std::size_t>(i)];
    }
    ++program.ListView.LineCount;
    StoreLine(program, PadRight(text, 126), static_cast<std::int16_t>(n));
    program.EntryInfo.NoFile[static_cast<std::size_t>(n)] = 1;
    program.ListChanged = true;
  }
  void ChangeLine(int n, const std::string& text) {
    StoreLine(program, PadRight(text, 126), static_cast<std::int16_t>(n));
    program.ListChanged = true;
  }
  // The list as a save writes it, in its widths, so that removing a line makes it shorter.
  void WriteSavedList() {
    board.dir().Write("area/FILES.BBS", PadRight(" Area", 79) + "\r\n" + PadRight(Entry("ONE.ZIP", "first"), 60) + "\r\n" +
                                            PadRight(Entry("TWO.ZIP", "second"), 60) + "\r\n" +
                                            PadRight(Entry("THREE.ZIP", "third"), 60) + "\r\n");
  }
  std::string List() const { return board.Path("area/FILES.BBS"); }
  bool NoPendingCopy() const {
    return !fs::exists(board.Path("state/quaylot/pending")) || fs::is_empty(board.Path("state/quaylot/pending"));
  }
  std::vector<std::string> Saved() const {
    return testing::ReadTrimmedLines(board.Path("area/FILES.BBS"));
  }
  std::vector<fs::path> RescueFiles() const { return testing::RescueFiles(board.Path("state")); }

  TestBoard board;
  MemoryConsole console;
  Program program{console};
};

// Lines another program added, removed or changed after the load stay; ours are kept too.
TEST_F(LiveListTest, ASaveKeepsWhatAnotherProgramWroteMeanwhile) {
  struct Case {
    const char* what;
    std::string script;  // run between the load and the save
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"an upload appended", "printf 'NEW.ZIP      uploaded\\r\\n' >> area/FILES.BBS",
       {" Area", Entry("ONE.ZIP", "first"), Entry("THREE.ZIP", "third"), Entry("NEW.ZIP", "uploaded")}},
      {"a line removed elsewhere", "grep -v THREE area/FILES.BBS > area/x && mv area/x area/FILES.BBS",
       {" Area", Entry("ONE.ZIP", "first")}},
      {"a header changed elsewhere", "sed -i 's/^ Area/ Area of fame/' area/FILES.BBS",
       {" Area of fame", Entry("ONE.ZIP", "first"), Entry("THREE.ZIP", "third")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Load();
    ASSERT_TRUE(program.ListLoaded);
    RemoveLine(3);  // TWO.ZIP
    Shell(c.script);
    EXPECT_TRUE(SaveList(program).ok());
    EXPECT_FALSE(program.ListChanged);
    EXPECT_EQ(Saved(), c.expected);
    EXPECT_TRUE(RescueFiles().empty());
  }
}

// Every kind of other writer, made to write at the very moment of a save (the save held
// right before its write: the list locked, leased where it can be, and read): its line
// lands in the list, and the save's change too. Under the lease another process's open
// waits for the save; without one (a reader that holds the list open keeps the kernel
// from granting it) a writer that locks waits for the locks, and an unlocked `>>` goes
// first and the save moves its line behind its own text.
TEST_F(LiveListTest, WritersAtTheMomentOfASaveKeepTheirLines) {
  const std::string line = Entry("NEW.ZIP", "uploaded") + "\r\n";
  const std::string append = "printf '" + Entry("NEW.ZIP", "uploaded") + "\\r\\n' >> area/FILES.BBS";
  const std::string flock = "exec flock area/FILES.BBS -c " + testing::ShellQuote(append);
  struct Case {
    const char* what;
    bool leased;  // else a reader holds the list open
    bool shorter;  // the save removes a line (else it adds one)
    std::function<pid_t()> writer;
    std::vector<long> waits_in;  // empty: the writer goes to its end while the save stands
  };
  const std::vector<Case> cases = {
      {"lockf, leased", true, true, [&] { return LockfWriter(List(), line); }, {SYS_openat}},
      {"lockf, no lease", false, false, [&] { return LockfWriter(List(), line); }, {SYS_fcntl}},
      {">>, leased", true, false, [&] { return ShellChild(append); }, {SYS_openat}},
      {">>, no lease, the list shorter", false, true, [&] { return ShellChild(append); }, {}},
      {">>, no lease, the list longer", false, false, [&] { return ShellChild(append); }, {}},
      {"flock(1), leased", true, true, [&] { return ShellChild(flock); }, {SYS_openat}},
      {"flock(1), no lease", false, false, [&] { return ShellChild(flock); }, {SYS_flock}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    WriteSavedList();
    ASSERT_TRUE(Load().ok());
    std::vector<std::string> expected = {" Area", Entry("ONE.ZIP", "first"), Entry("TWO.ZIP", "second"),
                                         Entry("THREE.ZIP", "third")};
    if (c.shorter) {
      RemoveLine(3);
      expected.erase(expected.begin() + 2);
    } else {
      InsertLine(2, " Uploads of the week");
      expected.insert(expected.begin() + 1, " Uploads of the week");
    }
    expected.push_back(Entry("NEW.ZIP", "uploaded"));
    SaveInChild save(program, true, board.Path("strace.log"));
    const int reader = c.leased ? -1 : open(List().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(save.Start());
    const pid_t writer = c.writer();
    if (c.waits_in.empty()) {
      ASSERT_TRUE(EndedWell(writer));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return BlockedIn(writer, c.waits_in); })) << ProcText(writer, "syscall");
    }
    ASSERT_TRUE(save.Saved());
    if (!c.waits_in.empty()) {
      EXPECT_TRUE(EndedWell(writer));
    }
    if (reader >= 0) close(reader);
    EXPECT_EQ(Saved(), expected);
    EXPECT_TRUE(RescueFiles().empty());
    EXPECT_TRUE(NoPendingCopy());
  }
}

// An upload processor that keeps the list open from before a save to after it, writing
// under lockf: its line lands in the list, not in a file no one names.
TEST_F(LiveListTest, AWriterKeepingTheListOpenWritesIntoItAfterASave) {
  ASSERT_TRUE(Load().ok());
  RemoveLine(3);
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = Spawn([&] {
    const int fd = open(List().c_str(), O_WRONLY | O_APPEND);
    char byte;
    if (fd < 0 || write(opened[1], "x", 1) != 1 || read(go[0], &byte, 1) != 1) return 1;
    return lockf(fd, F_LOCK, 0) == 0 && WriteLine(fd, Entry("NEW.ZIP", "uploaded") + "\r\n") ? 0 : 1;
  });
  char byte;
  ASSERT_EQ(read(opened[0], &byte, 1), 1);
  SaveInChild save(program, true, board.Path("strace.log"));
  ASSERT_TRUE(save.Start());
  ASSERT_EQ(write(go[1], "x", 1), 1);
  ASSERT_TRUE(WaitUntil([&] { return BlockedIn(writer, {SYS_fcntl}); })) << ProcText(writer, "syscall");
  ASSERT_TRUE(save.Saved());
  EXPECT_TRUE(EndedWell(writer));
  EXPECT_EQ(Saved(), (std::vector<std::string>{" Area", Entry("ONE.ZIP", "first"), Entry("THREE.ZIP", "third"),
                                               Entry("NEW.ZIP", "uploaded")}));
}

// An editor replaces the list (a new file renamed over it) while it holds the list's
// fcntl lock, as a save of ours waits for that lock on the old file: the save goes to
// the new file, with the editor's change and ours.
TEST_F(LiveListTest, AListReplacedUnderItsLockIsWrittenWhereItIsNow) {
  ASSERT_TRUE(Load().ok());
  RemoveLine(3);
  struct stat old_file {};
  ASSERT_EQ(stat(List().c_str(), &old_file), 0);
  int locked[2], go[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t editor = Spawn([&] {
    const int fd = open(List().c_str(), O_RDWR);
    char byte;
    if (fd < 0 || lockf(fd, F_LOCK, 0) != 0 || write(locked[1], "x", 1) != 1 || read(go[0], &byte, 1) != 1) return 1;
    // Read through the locked descriptor: closing another would give a lockf lock up.
    std::string text(4096, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    if (got < 0) return 1;
    text.resize(static_cast<std::size_t>(got));
    text += Entry("NEW.ZIP", "edited in") + "\r\n";
    const std::string made = List() + ".new";
    const int out = open(made.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    return out >= 0 && WriteLine(out, text) && close(out) == 0 && rename(made.c_str(), List().c_str()) == 0 ? 0 : 1;
  });
  char byte;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  SaveInChild save(program, false);
  ASSERT_TRUE(save.Start());
  // The save has the old file open and waits for its lock.
  ASSERT_TRUE(WaitUntil([&] { return HoldsOpen(save.Pid(), old_file.st_dev, old_file.st_ino); }));
  ASSERT_EQ(write(go[1], "x", 1), 1);
  EXPECT_TRUE(EndedWell(editor));
  ASSERT_TRUE(save.Saved());
  struct stat new_file {};
  ASSERT_EQ(stat(List().c_str(), &new_file), 0);
  EXPECT_NE(new_file.st_ino, old_file.st_ino);
  EXPECT_EQ(Saved(), (std::vector<std::string>{" Area", Entry("ONE.ZIP", "first"), Entry("THREE.ZIP", "third"),
                                               Entry("NEW.ZIP", "edited in")}));
  EXPECT_TRUE(RescueFiles().empty());
}

// A save the file system has no room for is refused before a byte of the list is
// written: the list stays whole, and no pending copy is left.
TEST_F(LiveListTest, ASaveThatDoesNotFitLeavesTheListWhole) {
  std::string full;
  for (int i = 0; i < 140; ++i) full += PadRight(" line " + std::to_string(i), 79) + "\r\n";
  // The area on a file system of 16 KiB, in a mount namespace of a child's own.
  const pid_t child = Spawn([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", board.Path("area").c_str(), "tmpfs", 0, "size=16k") != 0) {
      return 3;
    }
    board.dir().Write("area/FILES.BBS", full);
    if (!Load().ok()) return 4;
    for (int i = 0; i < 100; ++i) InsertLine(1, " one more line " + std::to_string(i));
    const ListResult result = SaveList(program);
    if (result.Notice() != "ABORTING! List file not saved: disk full....") return 5;
    return board.Read("area/FILES.BBS") == full && program.ListChanged && NoPendingCopy() ? 0 : 6;
  });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no file system of its own, 4: not loaded, 5: not refused, 6: not whole";
}

// Both sides changed the same line: the file stays as the other program left it and
// our list goes whole to a rescue file, which the notice names.
TEST_F(LiveListTest, AClashKeepsTheirFileAndRescuesOurs) {
  Load();
  ChangeLine(3, Entry("TWO.ZIP", "ours"));
  Shell("sed -i 's/second/theirs/' area/FILES.BBS");
  const std::string theirs = board.Read("area/FILES.BBS");
  const ListResult result = SaveList(program);
  EXPECT_EQ(board.Read("area/FILES.BBS"), theirs);
  EXPECT_FALSE(program.ListChanged);
  const std::vector<fs::path> rescued = RescueFiles();
  ASSERT_EQ(rescued.size(), 1u);
  EXPECT_EQ(result.failure, ListResult::Failure::kRescued);
  EXPECT_EQ(result.rescue_path, rescued[0].string());
  EXPECT_EQ(result.Notice(), "ABORTING! The list file was changed elsewhere too; yours went to:");
  std::vector<std::string> ours = testing::ReadCrLfLines(rescued[0]);
  for (std::string& line : ours) line = TrimTrailingBlanks(line);
  EXPECT_EQ(ours, (std::vector<std::string>{" Area", Entry("ONE.ZIP", "first"), Entry("TWO.ZIP", "ours"),
                                            Entry("THREE.ZIP", "third")}));
}

// The same clash where no rescue file can be made: the notice says so, and the changes
// stay for the operator.
TEST_F(LiveListTest, AClashWithoutARescueFileSaysSo) {
  board.dir().Write("not-a-dir", "");
  setenv("XDG_STATE_HOME", board.Path("not-a-dir").c_str(), 1);
  Load();
  ChangeLine(3, Entry("TWO.ZIP", "ours"));
  Shell("sed -i 's/second/theirs/' area/FILES.BBS");
  const std::string theirs = board.Read("area/FILES.BBS");
  const ListResult result = SaveList(program);
  EXPECT_EQ(result.Notice(), "ABORTING! List changed elsewhere too; no rescue file: path not found....");
  EXPECT_EQ(board.Read("area/FILES.BBS"), theirs);
  EXPECT_TRUE(program.ListChanged);
  EXPECT_TRUE(program.SaveFailed);
}

// A full list that another program made one line longer: merged while our change makes
// room for the line, rescued when the merge would give a list too long to load.
TEST_F(LiveListTest, AMergeNeverMakesAListTooLongToLoad) {
  for (bool we_remove_one : {true, false}) {
    SCOPED_TRACE(we_remove_one ? "we removed a line" : "we changed a line");
    std::vector<std::string> full;
    for (int i = 0; i < 512; ++i) full.push_back(" line " + std::to_string(i));
    board.WriteList("area", full);
    fs::remove_all(board.Path("state"));
    Load();
    ASSERT_TRUE(program.ListLoaded);
    if (we_remove_one) {
      RemoveLine(10);
    } else {
      ChangeLine(10, " ours");
    }
    Shell("printf 'NEW.ZIP      uploaded\\r\\n' >> area/FILES.BBS");
    const std::string theirs = board.Read("area/FILES.BBS");
    const ListResult result = SaveList(program);
    if (we_remove_one) {
      EXPECT_TRUE(result.ok());
      const std::vector<std::string> saved = Saved();
      ASSERT_EQ(saved.size(), 512u);
      EXPECT_EQ(saved.back(), Entry("NEW.ZIP", "uploaded"));
      EXPECT_EQ(saved[9], " line 10");
    } else {
      EXPECT_EQ(result.failure, ListResult::Failure::kRescued);
      EXPECT_EQ(board.Read("area/FILES.BBS"), theirs);
      EXPECT_EQ(RescueFiles().size(), 1u);
    }
  }
}

// A list held open by another writer, written in place: when a file-size limit leaves no
// room for the longer list, the file is left as it was, not cut where the room ran out,
// and the notice names the limit.
TEST_F(LiveListTest, AnInPlaceRewriteThatDoesNotFitLeavesTheFileWhole) {
  Load();
  ChangeLine(2, Entry("ONE.ZIP", "a much longer description than the first one had"));
  const std::string before = board.Read("area/FILES.BBS");
  // The upload processor: holds the list open until the pipe closes.
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(hold[1]);
    const int fd = open("area/FILES.BBS", O_WRONLY | O_APPEND);
    char byte;
    _exit(fd >= 0 && read(hold[0], &byte, 1) == 0 ? 0 : 1);
  }
  close(hold[0]);
  if (!WaitUntil([&] { return HoldsOpen(writer, "area/FILES.BBS"); })) {
    close(hold[1]);
    waitpid(writer, nullptr, 0);
    FAIL() << "the upload processor did not open the list";
  }
  ListResult result;
  {
    testing::ScopedLimit limit(RLIMIT_FSIZE, before.size());
    result = SaveList(program);
  }
  close(hold[1]);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(result.Notice(), "ABORTING! List file not saved: file too large....");
  EXPECT_TRUE(program.ListChanged);
  EXPECT_EQ(board.Read("area/FILES.BBS"), before);
}

// A list that the upload processor's user owns and we may not write (a sysop in the
// board's group, the list 0644): not replaced through the group-writable directory,
// which would leave the list the sysop's own and shut the upload processor out of it.
TEST_F(LiveListTest, AListWeMayNotWriteIsNotReplaced) {
  Load();
  RemoveLine(3);
  ASSERT_EQ(chmod(board.Path().c_str(), 0755), 0);
  ASSERT_EQ(chown(board.Path("area").c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(board.Path("area").c_str(), 0775), 0);
  ASSERT_EQ(chown(board.Path("area/FILES.BBS").c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(board.Path("area/FILES.BBS").c_str(), 0644), 0);
  const std::string before = board.Read("area/FILES.BBS");
  const pid_t child = fork();
  if (child == 0) {
    const gid_t group = 4242;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(4243) != 0) _exit(3);
    const ListResult result = SaveList(program);
    _exit(result.Notice() == "ABORTING! List file not saved: access denied...." ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was not refused";
  struct stat st {};
  ASSERT_EQ(stat(board.Path("area/FILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(board.Read("area/FILES.BBS"), before);
}

// A list that another program has locked is not written: the operator is told and
// keeps the changes.
TEST_F(LiveListTest, ALockedListIsNotOverwritten) {
  Load();
  RemoveLine(3);
  const std::string before = board.Read("area/FILES.BBS");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    const int fd = open("area/FILES.BBS", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
    char byte = 'x';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const ListResult result = SaveList(program);
  close(done[1]);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(program.ListChanged);
  EXPECT_TRUE(program.SaveFailed);
  EXPECT_EQ(board.Read("area/FILES.BBS"), before);
  EXPECT_EQ(result.Notice(), "ABORTING! List file not saved: locked by another program....");
}

// A list file that is a link: followed only to a file of the link's own owner, and never
// created through a link that points nowhere.
TEST_F(LiveListTest, ListLinksAreFollowedOnlyToTheirOwnersFiles) {
  board.dir().MakeDir("outside");
  fs::remove(board.Path("area/FILES.BBS"));
  fs::create_symlink(board.Path("outside/NEW.BBS"), board.Path("area/FILES.BBS"));
  EXPECT_EQ(Load().Notice(), "ABORTING! Cannot create the list file: a link to nothing....");
  EXPECT_FALSE(program.ListLoaded);
  EXPECT_FALSE(fs::exists(board.Path("outside/NEW.BBS")));

  board.WriteList("outside", {" Elsewhere", Entry("ONE.ZIP", "first")}, "NEW.BBS");
  ASSERT_EQ(lchown(board.Path("area/FILES.BBS").c_str(), 4242, 4242), 0);
  EXPECT_EQ(Load().Notice(), "ABORTING! List not loaded: an unsafe link....");
  EXPECT_FALSE(program.ListLoaded);
  // Nor is it written through, should it have turned into such a link after the load.
  ASSERT_EQ(lchown(board.Path("area/FILES.BBS").c_str(), 0, 0), 0);
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(lchown(board.Path("area/FILES.BBS").c_str(), 4242, 4242), 0);
  RemoveLine(1);
  EXPECT_EQ(SaveList(program).Notice(), "ABORTING! List file not saved: an unsafe link....");
  EXPECT_EQ(board.ReadLines("outside/NEW.BBS").size(), 2u);

  // The same owner: followed, and the save goes to the file it names.
  ASSERT_EQ(lchown(board.Path("area/FILES.BBS").c_str(), 0, 0), 0);
  EXPECT_TRUE(SaveList(program).ok());
  EXPECT_TRUE(fs::is_symlink(board.Path("area/FILES.BBS")));
  EXPECT_EQ(board.ReadLines("outside/NEW.BBS").size(), 1u);
}

}  // namespace
}  // namespace quaylot
