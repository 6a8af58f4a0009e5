// SPDX-License-Identifier: MIT
// Sell, Hurl and Copy on a live board: nothing written through a link, no file lost when
// another program removes the copy, and a move that cannot finish taken back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/rename_copy.h"
#include "commands/sell_hurl.h"
#include "file_menu_fixture.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::FileMenuTest;

class LiveBoardTest : public FileMenuTest {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    board.dir().MakeDir("outside");
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "the foo file"), Entry("BAR.ZIP", "the bar file")});
    board.WriteFile("a/FOO.ZIP", 1234);
    board.WriteFile("a/BAR.ZIP", 99);
    board.WriteList("sale", {" SALE"});
    foo_bytes = board.Read("a/FOO.ZIP");
  }
  void TypeTarget(const std::string& text) {
    for (int i = 0; i < 40; ++i) console.Extended(0x53);
    console.Type(text);
    console.Key(13);
  }
  void Sell(int n) {
    GoTo(n);
    console.Type("Y");
    SellEntry(program);
  }
  bool SaleListNames(const std::string& name) const { return board.Read("sale/FILES.BBS").find(name) != std::string::npos; }
  // A fresh 64 MiB a/BIG.BIN, listed alone in "a", with nothing of it in SALE; "a" is
  // opened, and its bytes returned.
  std::string OpenWithBigSource() {
    fs::remove(board.Path("sale/BIG.BIN"));
    board.WriteList("sale", {" SALE"});
    board.WriteFile("a/BIG.BIN", 64u << 20);
    board.WriteList("a", {Entry("BIG.BIN", "a big one")});
    Open("a");
    return board.Read("a/BIG.BIN");
  }
  // Another file renamed over `path`, as a script or an upload would.
  static void ReplaceWith(const std::string& path, std::string_view text) {
    const std::string made = path + ".new";
    const int fd = open(made.c_str(), O_CREAT | O_WRONLY, 0644);
    (void)!write(fd, text.data(), text.size());
    close(fd);
    rename(made.c_str(), path.c_str());
  }
  // A second process that holds the SALE list's lock, so that a move waits for it before
  // adding the line and deleting the source, and runs `meanwhile` once the copy
  // sale/BIG.BIN is there. Returns its process id once it holds the lock.
  static pid_t OnceCopied(const std::function<void()>& meanwhile) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open("sale/FILES.BBS", O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
      struct stat st {};
      for (int i = 0; i < 10000 && stat("sale/BIG.BIN", &st) != 0; ++i) usleep(200);
      meanwhile();
      _exit(0);
    }
    close(ready[1]);
    char byte;
    const bool held = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return held ? child : -1;
  }

  std::string foo_bytes;
};

// A link planted at the target name is replaced by the copy, never written through.
TEST_F(LiveBoardTest, ALinkAtTheTargetNameIsReplacedNotFollowed) {
  board.dir().Write("outside/victim", "precious");
  for (const char* command : {"sell", "copy"}) {
    SCOPED_TRACE(command);
    fs::remove(board.Path("sale/FOO.ZIP"));
    fs::create_symlink(board.Path("outside/victim"), board.Path("sale/FOO.ZIP"));
    Open("a");
    if (std::string(command) == "sell") {
      Sell(2);
    } else {
      GoTo(2);
      TypeTarget(board.Path("sale"));
      CopyEntry(program);
    }
    EXPECT_EQ(board.Read("outside/victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(board.Path("sale/FOO.ZIP")));
    EXPECT_EQ(board.Read("sale/FOO.ZIP"), foo_bytes);
    EXPECT_TRUE(console.Notices().empty());
    board.WriteFile("a/FOO.ZIP", 1234);
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "the foo file"), Entry("BAR.ZIP", "the bar file")});
  }
}

// A user who may write the board's folders swaps the SALE directory for a link to a
// directory of someone else's (say /etc, for Quaylot run as root): nothing is written
// there. A link the operator's own user made is followed as before.
TEST_F(LiveBoardTest, ADirectoryLinkOfAnotherUserIsNotFollowed) {
  board.dir().MakeDir("elsewhere");
  fs::rename(board.Path("sale"), board.Path("sale.old"));
  fs::create_symlink(board.Path("elsewhere"), board.Path("sale"));
  ASSERT_EQ(lchown(board.Path("sale").c_str(), 4242, 4242), 0);
  Open("a");
  Sell(2);
  EXPECT_TRUE(fs::is_empty(board.Path("elsewhere")));
  EXPECT_TRUE(board.Read("a/FOO.ZIP") == foo_bytes);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_NE(console.Notices()[0].find("ABORTING! Invalid file name/path...."), std::string::npos);

  console.waits.clear();
  ASSERT_EQ(lchown(board.Path("sale").c_str(), geteuid(), getegid()), 0);
  Sell(2);
  EXPECT_TRUE(board.Read("elsewhere/FOO.ZIP") == foo_bytes);
  EXPECT_TRUE(console.Notices().empty());
}

// A listed file that is a link to a private file: the copy is no more readable than it.
TEST_F(LiveBoardTest, ACopyIsNeverMoreOpenThanItsSource) {
  board.dir().Write("outside/secret", "keys");
  chmod(board.Path("outside/secret").c_str(), 0600);
  fs::create_symlink(board.Path("outside/secret"), board.Path("a/SECRET.ZIP"));
  board.WriteFile("a/TOOL.EXE", 10);
  chmod(board.Path("a/TOOL.EXE").c_str(), 0750);
  board.WriteList("a", {Entry("SECRET.ZIP", "linked"), Entry("TOOL.EXE", "a program")});
  Open("a");
  Sell(1);
  Sell(2);
  struct stat st {};
  ASSERT_EQ(stat(board.Path("sale/SECRET.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(board.Read("sale/SECRET.ZIP"), "keys");
  ASSERT_EQ(stat(board.Path("sale/TOOL.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u & ~0022u);
  EXPECT_EQ(board.Read("outside/secret"), "keys");
}

// Another program removes or replaces the copy while the move runs (a Clean in a second
// Quaylot, a script). It holds the SALE list's lock, so the move waits for it before
// adding the line and deleting the source: the source must stay.
TEST_F(LiveBoardTest, ASourceIsKeptWhenItsCopyIsGoneBeforeTheDelete) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    const std::string big = OpenWithBigSource();
    const pid_t child = OnceCopied([replace] {
      if (replace) {
        ReplaceWith("sale/BIG.BIN", "other");
      } else {
        unlink("sale/BIG.BIN");
      }
    });
    ASSERT_GT(child, 0);
    Sell(1);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(board.Read("a/BIG.BIN") == big) << "the source is the only copy left";
    EXPECT_FALSE(SaleListNames("BIG.BIN"));
    EXPECT_EQ(program.EntryInfo.NoFile[1], 0);
    EXPECT_FALSE(program.ListChanged);
    ASSERT_EQ(console.Notices().size(), 1u);
    EXPECT_EQ(console.Notices()[0], "ABORTING! The copy is gone from the target; the source stays....");
    console.waits.clear();
  }
}

// Another program replaces the source or writes more to it while the copy runs (a new
// upload of the same name, an upload still coming in): the name is not deleted. A grown
// source is whole where it was, so the move is taken back; a replaced one leaves the copy
// the only place of the old file's bytes, so both stay.
TEST_F(LiveBoardTest, ASourceThatChangedDuringTheCopyIsNotDeleted) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "grown");
    const std::string big = OpenWithBigSource();
    const pid_t child = OnceCopied([replace] {
      if (replace) {
        ReplaceWith("a/BIG.BIN", "new upload");
      } else {
        const int more = open("a/BIG.BIN", O_WRONLY | O_APPEND);
        (void)!write(more, "more", 4);
        close(more);
      }
    });
    ASSERT_GT(child, 0);
    Sell(1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(program.EntryInfo.NoFile[1], 0) << "the source's line stays";
    ASSERT_EQ(console.Notices().size(), 1u);
    if (replace) {
      EXPECT_TRUE(board.Read("a/BIG.BIN") == "new upload");
      EXPECT_TRUE(board.Read("sale/BIG.BIN") == big);
      EXPECT_TRUE(SaleListNames("BIG.BIN"));
      EXPECT_EQ(console.Notices()[0], "ABORTING! The source was replaced during the copy; both stay....");
    } else {
      EXPECT_TRUE(board.Read("a/BIG.BIN") == big + "more");
      EXPECT_FALSE(board.Exists("sale/BIG.BIN"));
      EXPECT_FALSE(SaleListNames("BIG.BIN"));
      EXPECT_EQ(console.Notices()[0], "ABORTING! The source changed during the copy; move taken back....");
    }
    console.waits.clear();
  }
}

// A source that cannot be deleted after a complete copy: the target gets neither the
// line nor the file, and a second try adds the line once.
TEST_F(LiveBoardTest, AMoveWhoseSourceCannotBeDeletedIsTakenBack) {
  Open("a");
  chmod(board.Path("a").c_str(), 0555);
  Sell(2);
  chmod(board.Path("a").c_str(), 0755);
  EXPECT_EQ(board.Read("sale/FILES.BBS"), " SALE\r\n");
  EXPECT_FALSE(board.Exists("sale/FOO.ZIP"));
  EXPECT_EQ(board.Read("a/FOO.ZIP"), foo_bytes);
  EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! The source cannot be deleted: access denied; move taken back....");

  Sell(2);
  EXPECT_EQ(board.ReadLines("sale/FILES.BBS").size(), 2u);
  EXPECT_EQ(board.Read("sale/FOO.ZIP"), foo_bytes);
  EXPECT_FALSE(board.Exists("a/FOO.ZIP"));
}

// The target list is a link: appended to only when it is its owner's file, never
// created through a link that points nowhere.
TEST_F(LiveBoardTest, ATargetListLinkIsFollowedOnlyToItsOwnersFile) {
  fs::remove(board.Path("sale/FILES.BBS"));
  fs::create_symlink(board.Path("outside/made.bbs"), board.Path("sale/FILES.BBS"));
  Open("a");
  Sell(2);
  EXPECT_FALSE(fs::exists(board.Path("outside/made.bbs")));
  EXPECT_EQ(board.Read("a/FOO.ZIP"), foo_bytes);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! Copied, but not added to the target list: a link to nothing....");

  console.waits.clear();
  board.dir().Write("outside/made.bbs", " elsewhere\r\n");
  ASSERT_EQ(lchown(board.Path("sale/FILES.BBS").c_str(), 4242, 4242), 0);
  Sell(2);
  EXPECT_EQ(board.Read("outside/made.bbs"), " elsewhere\r\n");
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0],
            "ABORTING! Copied, but not added to the target list: an unsafe link....");
}

}  // namespace
}  // namespace quaylot
