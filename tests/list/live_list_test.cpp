// SPDX-License-Identifier: MIT
// Lists that other programs write while Quaylot has them open: an upload processor
// appending, a second Quaylot, a script; and list files that are links.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/memory_console.h"
#include "support/board.h"
#include "support/scoped_limit.h"
#include "support/tmux.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::TestBoard;

// A second process: runs `script` with sh in the board's directory and waits for it.
void Shell(const std::string& script) { ASSERT_EQ(std::system(("sh -c " + testing::ShellQuote(script)).c_str()), 0); }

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
  void ChangeLine(int n, const std::string& text) {
    StoreLine(program, PadRight(text, 126), static_cast<std::int16_t>(n));
    program.ListChanged = true;
  }
  std::vector<std::string> Saved() const {
    std::vector<std::string> lines = board.ReadLines("area/FILES.BBS");
    for (std::string& line : lines) line = TrimTrailingBlanks(line);
    return lines;
  }
  std::vector<fs::path> RescueFiles() const {
    std::vector<fs::path> found;
    if (fs::exists(board.Path("state/quaylot"))) {
      for (const auto& entry : fs::directory_iterator(board.Path("state/quaylot"))) found.push_back(entry.path());
    }
    return found;
  }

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

// A program that holds the list open for appending (a long-running upload processor)
// and writes after the save: its line lands in the list, not in a file nobody names.
TEST_F(LiveListTest, AWriterHoldingTheListOpenStillWritesIntoIt) {
  Load();
  RemoveLine(3);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    const int fd = open("area/FILES.BBS", O_WRONLY | O_APPEND);
    char byte;
    if (fd < 0 || read(go[0], &byte, 1) != 1) _exit(1);
    const std::string line = "NEW.ZIP      uploaded\r\n";
    _exit(write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  close(go[0]);
  // The child has the file open once it is waiting on the pipe.
  for (int i = 0; i < 1000 && fs::is_empty("/proc/" + std::to_string(child) + "/fd"); ++i) usleep(1000);
  usleep(50000);
  EXPECT_TRUE(SaveList(program).ok());
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Saved(), (std::vector<std::string>{" Area", Entry("ONE.ZIP", "first"), Entry("THREE.ZIP", "third"),
                                               Entry("NEW.ZIP", "uploaded")}));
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

// A list held open by another writer is rewritten in place; when the disk has no room
// for the longer list, the file is left as it was, not cut at the point the disk filled.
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
  for (int i = 0; i < 1000 && fs::is_empty("/proc/" + std::to_string(writer) + "/fd"); ++i) usleep(1000);
  usleep(50000);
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
