// SPDX-License-Identifier: MIT
// Moves by renaming, and the link rule of a copy's open, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/other_file_system.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct stat LinkStat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

class FileMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.MakeDir("a");
    temp.MakeDir("b");
    temp.MakeDir("outside");
    temp.Write("a/FOO.ZIP", "the file");
    temp.Write("outside/victim", "precious");
  }
  std::string Dir(std::string_view relative = "") const { return temp.Path(relative); }
  FilePath In(std::string_view dir, std::string_view name) const { return FilePath::Entry(Dir(dir), name); }
  std::int16_t Move(std::string_view to_dir, std::string_view name = "FOO.ZIP") {
    return move.Move(files, In("a", "FOO.ZIP"), In(to_dir, name));
  }

  FileServices files;
  TempDir temp;
  FileMove move;
};

// The file itself arrives (its inode), whatever held the name: nothing there, another
// file, a link (replaced, never written through), the same name in other letters (which
// keeps its spelling, so that the directory never holds both).
TEST_F(FileMoveTest, TheFileItselfTakesTheTargetName) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> before;
    const char* lands_as;
  };
  const std::vector<Case> cases = {
      {"a free name", [](const TempDir&) {}, "FOO.ZIP"},
      {"another file", [](const TempDir& t) { t.Write("b/FOO.ZIP", "an older upload"); }, "FOO.ZIP"},
      {"a link", [](const TempDir& t) { fs::create_symlink(t.Path("outside/victim"), t.Path("b/FOO.ZIP")); },
       "FOO.ZIP"},
      {"the name in other letters", [](const TempDir& t) { t.Write("b/foo.zip", "older"); }, "foo.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir("b"));
    temp.MakeDir("b");
    temp.Write("a/FOO.ZIP", "the file");
    c.before(temp);
    const ino_t inode = LinkStat(Dir("a/FOO.ZIP")).st_ino;

    ASSERT_EQ(Move("b"), dos::kOk);
    EXPECT_FALSE(temp.Exists("a/FOO.ZIP"));
    const struct stat moved = LinkStat(Dir("b/") + c.lands_as);
    EXPECT_TRUE(S_ISREG(moved.st_mode));
    EXPECT_EQ(moved.st_ino, inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir("b")), {}), 1);
    EXPECT_EQ(temp.Read("outside/victim"), "precious");
  }
}

// Whatever refuses the move leaves both sides as they were; only a read-only source
// directory counts as the source's refusal.
TEST_F(FileMoveTest, ARefusedMoveChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> fault;
    std::string to_dir, name;
    std::int16_t status;
    bool source_refused = false;
  };
  const std::vector<Case> cases = {
      {"no such file", [](const TempDir& t) { fs::rename(t.Path("a/FOO.ZIP"), t.Path("a/OTHER.ZIP")); }, "b",
       "FOO.ZIP", dos::kFileNotFound},
      {"no such target directory", [](const TempDir&) {}, "nowhere", "FOO.ZIP", dos::kPathNotFound},
      {"a directory at the target name", [](const TempDir& t) { t.MakeDir("b/FOO.ZIP"); }, "b", "FOO.ZIP",
       dos::kAccessDenied},
      {"a read-only file at the target name",
       [](const TempDir& t) {
         t.Write("b/FOO.ZIP", "kept");
         chmod(t.Path("b/FOO.ZIP").c_str(), 0444);
       },
       "b", "FOO.ZIP", dos::kAccessDenied},
      {"a read-only source", [](const TempDir& t) { chmod(t.Path("a/FOO.ZIP").c_str(), 0444); }, "b", "FOO.ZIP",
       dos::kAccessDenied},
      {"a source that is a directory",
       [](const TempDir& t) {
         fs::remove(t.Path("a/FOO.ZIP"));
         t.MakeDir("a/FOO.ZIP");
       },
       "b", "FOO.ZIP", dos::kAccessDenied},
      {"a read-only target directory", [](const TempDir& t) { chmod(t.Path("b").c_str(), 0555); }, "b", "FOO.ZIP",
       dos::kAccessDenied},
      {"a read-only source directory", [](const TempDir& t) { chmod(t.Path("a").c_str(), 0555); }, "b", "FOO.ZIP",
       dos::kAccessDenied, true},
      {"the source itself", [](const TempDir&) {}, "a", "foo.zip", dos::kAccessDenied},
      {"a second name of the source",
       [](const TempDir& t) { fs::create_hard_link(t.Path("a/FOO.ZIP"), t.Path("b/FOO.ZIP")); }, "b", "FOO.ZIP",
       dos::kAccessDenied},
      {"a name out of the directory", [](const TempDir&) {}, "b", "../outside/FOO.ZIP", dos::kInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chmod(Dir("a").c_str(), 0755);
    chmod(Dir("b").c_str(), 0755);
    fs::remove_all(Dir("a"));
    fs::remove_all(Dir("b"));
    temp.MakeDir("b");
    temp.Write("a/FOO.ZIP", "the file");
    c.fault(temp);
    const auto listing = [this](const char* dir) {
      std::vector<std::string> entries;
      for (const auto& entry : fs::directory_iterator(Dir(dir))) {
        entries.push_back(entry.path().filename().string() + " " + std::to_string(LinkStat(entry.path()).st_ino));
      }
      return entries;
    };
    const auto a_before = listing("a"), b_before = listing("b");
    EXPECT_EQ(move.Move(files, In("a", "FOO.ZIP"), In(c.to_dir, c.name)), c.status);
    EXPECT_EQ(move.SourceRefused(), c.source_refused);
    EXPECT_EQ(listing("a"), a_before);
    EXPECT_EQ(listing("b"), b_before);
    EXPECT_EQ(move.Undo(), dos::kAccessDenied) << "nothing to take back";
  }
  chmod(Dir("a").c_str(), 0755);
  chmod(Dir("b").c_str(), 0755);
}

// A link moves as the link, never read through, where it still names its file from the
// target: an absolute one, or a relative one that reads the same from there. Any other
// (a relative link that would name something else, or a link onto a taken name, which
// may be the very file it names) is left for a copy.
TEST_F(FileMoveTest, ALinkMovesAsTheLinkOnlyWhereItStillNamesItsFile) {
  struct Case {
    const char* what;
    std::string text;
    bool name_taken;
    std::int16_t status;
  };
  const std::vector<Case> cases = {
      {"an absolute link", Dir("outside/victim"), false, dos::kOk},
      {"a relative link that reads the same from the target", "../outside/victim", false, dos::kOk},
      {"a relative link into its own directory", "victim", false, dos::kNotSameDevice},
      {"a link onto a taken name", Dir("outside/victim"), true, dos::kNotSameDevice},
  };
  fs::copy_file(Dir("outside/victim"), Dir("a/victim"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Dir("a/FOO.ZIP"));
    fs::remove_all(Dir("b"));
    temp.MakeDir("b");
    if (c.name_taken) temp.Write("b/FOO.ZIP", "older");
    fs::create_symlink(c.text, Dir("a/FOO.ZIP"));
    const ino_t link = LinkStat(Dir("a/FOO.ZIP")).st_ino;

    ASSERT_EQ(Move("b"), c.status);
    if (c.status == dos::kOk) {
      EXPECT_EQ(LinkStat(Dir("b/FOO.ZIP")).st_ino, link);
      EXPECT_EQ(fs::read_symlink(Dir("b/FOO.ZIP")), c.text);
      EXPECT_FALSE(temp.Exists("a/FOO.ZIP"));
    } else {
      EXPECT_EQ(LinkStat(Dir("a/FOO.ZIP")).st_ino, link);
      EXPECT_EQ(c.name_taken ? temp.Read("b/FOO.ZIP") : std::string(), c.name_taken ? "older" : "");
      EXPECT_EQ(temp.Exists("b/FOO.ZIP"), c.name_taken);
    }
    EXPECT_EQ(temp.Read("outside/victim"), "precious");
  }
}

TEST_F(FileMoveTest, AcrossFileSystemsNothingMoves) {
  testing::OtherFileSystem other;
  if (!other.ok()) GTEST_SKIP() << other.why_not();
  const std::string there = other.Path("b");
  fs::create_directory(there);
  const ino_t inode = LinkStat(Dir("a/FOO.ZIP")).st_ino;
  EXPECT_EQ(move.Move(files, In("a", "FOO.ZIP"), FilePath::Entry(there, "FOO.ZIP")), dos::kNotSameDevice);
  EXPECT_EQ(LinkStat(Dir("a/FOO.ZIP")).st_ino, inode);
  EXPECT_TRUE(fs::is_empty(there));
}

// Undo puts the file itself back, but only while the target name still holds it, and
// never over a file that took the old name meanwhile.
TEST_F(FileMoveTest, UndoPutsTheFileBackButReplacesNothing) {
  const ino_t inode = LinkStat(Dir("a/FOO.ZIP")).st_ino;
  ASSERT_EQ(Move("b"), dos::kOk);
  EXPECT_EQ(move.Undo(), dos::kOk);
  EXPECT_EQ(LinkStat(Dir("a/FOO.ZIP")).st_ino, inode);
  EXPECT_FALSE(temp.Exists("b/FOO.ZIP"));
  EXPECT_EQ(move.Undo(), dos::kAccessDenied) << "taken back once";

  ASSERT_EQ(Move("b"), dos::kOk);
  temp.Write("a/FOO.ZIP", "a new upload");
  EXPECT_EQ(move.Undo(), dos::kAccessDenied);
  EXPECT_EQ(temp.Read("a/FOO.ZIP"), "a new upload");
  EXPECT_EQ(LinkStat(Dir("b/FOO.ZIP")).st_ino, inode);

  fs::remove(Dir("a/FOO.ZIP"));
  fs::rename(Dir("b/FOO.ZIP"), Dir("a/FOO.ZIP"));
  ASSERT_EQ(Move("b"), dos::kOk);
  temp.Write("b/other", "another file");
  fs::rename(Dir("b/other"), Dir("b/FOO.ZIP"));
  EXPECT_EQ(move.Undo(), dos::kAccessDenied);
  EXPECT_FALSE(temp.Exists("a/FOO.ZIP"));
  EXPECT_EQ(temp.Read("b/FOO.ZIP"), "another file");
}

// The open of a listed file for a copy follows a link only to a file of the link's own
// owner; a path that is not a list entry (a configured header file) is followed as ever.
TEST_F(FileMoveTest, ACopysOpenFollowsAListedLinkOnlyToItsOwnersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  chmod(Dir("outside/victim").c_str(), 0600);
  fs::create_symlink(Dir("outside/victim"), Dir("a/OWN.ZIP"));
  fs::create_symlink(Dir("outside/victim"), Dir("a/PLANTED.ZIP"));
  ASSERT_EQ(lchown(Dir("a/PLANTED.ZIP").c_str(), 4242, 4242), 0);
  fs::create_symlink(Dir("outside/gone"), Dir("a/GONE.ZIP"));
  ByteFile file;
  EXPECT_EQ(file.OpenExisting(files, In("a", "OWN.ZIP")), dos::kOk);
  EXPECT_EQ(file.OpenExisting(files, In("a", "PLANTED.ZIP")), dos::kForeignLink);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.OpenExisting(files, In("a", "GONE.ZIP")), dos::kDanglingLink);
  EXPECT_EQ(file.OpenExisting(files, FilePath::Path(Dir("a/PLANTED.ZIP"))), dos::kOk);
}

// A link swapped under the name between the check and the open: another user keeps
// turning a/F.ZIP from a link to a file of theirs into a link to root's private file.
// Every open that succeeds has their own file, never root's.
TEST_F(FileMoveTest, ALinkSwappedInForTheOpenIsCaught) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's links need root to make";
  constexpr uid_t kOther = 4242;
  ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
  ASSERT_EQ(chown(Dir("a").c_str(), kOther, kOther), 0);
  temp.Write("outside/theirs", "theirs");
  ASSERT_EQ(chown(Dir("outside/theirs").c_str(), kOther, kOther), 0);
  chmod(Dir("outside/victim").c_str(), 0600);
  const std::string name = Dir("a/F.ZIP");
  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(3);
    const std::string own = Dir("a/own"), planted = Dir("a/planted");
    for (;;) {
      unlink(own.c_str());
      unlink(planted.c_str());
      if (symlink(Dir("outside/theirs").c_str(), own.c_str()) != 0) _exit(4);
      if (symlink(Dir("outside/victim").c_str(), planted.c_str()) != 0) _exit(4);
      rename(own.c_str(), name.c_str());
      rename(planted.c_str(), name.c_str());
    }
  }
  int opened = 0, wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    ByteFile file;
    if (file.OpenExisting(files, In("a", "F.ZIP")) != dos::kOk) continue;
    ++opened;
    char bytes[16] = {};
    const ByteCount got = file.Read(bytes, sizeof bytes);
    if (std::string(bytes, got.failed ? 0 : got.bytes) != "theirs") ++wrong;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_GT(opened, 0) << "the rule lets their own file through";
  EXPECT_EQ(wrong, 0) << "root's file opened through a swapped link";
}

}  // namespace
}  // namespace quaylot
