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
    return testing::HoldSaleListLock([] { return fs::exists("sale/BIG.BIN"); }, [meanwhile](int) {
      meanwhile();
      return 0;
    });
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

// A listed file that is a link is copied only when the link and the file it names have
// one owner: another user's link to a private file of root's is refused with a notice and
// nothing copied, by Copy and by a Sell across file systems; a link of the file's own
// owner is copied, and the copy is no more readable than that file.
TEST_F(LiveBoardTest, ALinkedFileIsCopiedOnlyUnderTheOwnerRule) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  board.dir().Write("outside/secret", "keys");
  chmod(board.Path("outside/secret").c_str(), 0600);
  fs::create_symlink(board.Path("outside/secret"), board.Path("a/SECRET.ZIP"));
  fs::create_symlink(board.Path("outside/secret"), board.Path("a/PLANTED.ZIP"));
  board.WriteFile("a/TOOL.EXE", 10);
  chmod(board.Path("a/TOOL.EXE").c_str(), 0750);
  const std::vector<std::string> lines = {Entry("SECRET.ZIP", "linked"), Entry("PLANTED.ZIP", "planted"),
                                          Entry("TOOL.EXE", "a program")};
  board.WriteList("a", lines);
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
  ASSERT_EQ(lchown(board.Path("a/PLANTED.ZIP").c_str(), 4242, 4242), 0);
  const std::string unsafe = "ABORTING! The file is a link to another owner's file; not copied....";
  for (const char* command : {"copy", "sell"}) {
    SCOPED_TRACE(command);
    const std::string target = std::string(command) == "copy" ? "b" : "sale";
    Open("a");
    for (int n : {1, 2, 3}) {
      console.waits.clear();
      GoTo(n);
      if (target == "b") {
        TypeTarget(board.Path("b"));
        CopyEntry(program);
      } else {
        Sell(n);
      }
      if (n == 2) {
        ASSERT_EQ(console.Notices().size(), 1u);
        EXPECT_EQ(console.Notices()[0], unsafe);
        EXPECT_EQ(console.waits[0].screen.At(1, 25).attr, 0x0C) << "light red, as every failure";
        EXPECT_EQ(console.waits[0].ms, 1000);
        EXPECT_EQ(program.EntryInfo.NoFile[2], 0);
      } else {
        EXPECT_TRUE(console.Notices().empty()) << n;
      }
    }
    for (const auto& entry : fs::directory_iterator(board.Path(target))) {
      EXPECT_NE(entry.path().filename().string().substr(0, 9), ".quaylot-") << "nothing left aside";
    }
    EXPECT_FALSE(board.Exists(target + "/PLANTED.ZIP"));
    EXPECT_TRUE(fs::is_symlink(board.Path("a/PLANTED.ZIP")));
    struct stat st {};
    ASSERT_EQ(lstat(board.Path(target + "/SECRET.ZIP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(board.Read(target + "/SECRET.ZIP"), "keys");
    ASSERT_EQ(stat(board.Path(target + "/TOOL.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u & ~0022u);
    EXPECT_EQ(board.Read("outside/secret"), "keys");
  }
  // A Sell deletes the link, never the file it names.
  EXPECT_FALSE(board.Exists("a/SECRET.ZIP"));
}

// Within one file system a listed link is sold as the link, and nothing is read through
// it, whoever made it; only a relative link that would lead elsewhere from the SALE
// directory is copied instead (under the owner rule), so that the sold entry still
// names its file.
TEST_F(LiveBoardTest, ALinkedFileIsSoldAsTheLinkWithinOneFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  board.dir().Write("outside/secret", "keys");
  chmod(board.Path("outside/secret").c_str(), 0600);
  board.dir().Write("a/real.bin", "real bytes");
  fs::create_symlink(board.Path("outside/secret"), board.Path("a/ABS.ZIP"));
  fs::create_symlink(board.Path("outside/secret"), board.Path("a/PLANTED.ZIP"));
  ASSERT_EQ(lchown(board.Path("a/PLANTED.ZIP").c_str(), 4242, 4242), 0);
  fs::create_symlink("../outside/secret", board.Path("a/UP.ZIP"));
  fs::create_symlink("real.bin", board.Path("a/HERE.ZIP"));
  board.WriteList("a", {Entry("ABS.ZIP", ""), Entry("PLANTED.ZIP", ""), Entry("UP.ZIP", ""), Entry("HERE.ZIP", "")});
  Open("a");
  for (int n = 1; n <= 4; ++n) Sell(n);
  EXPECT_TRUE(console.Notices().empty());
  for (const char* name : {"ABS.ZIP", "PLANTED.ZIP", "UP.ZIP"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(board.Path(std::string("sale/") + name)));
    EXPECT_TRUE(fs::equivalent(board.Path(std::string("sale/") + name), board.Path("outside/secret")));
    EXPECT_FALSE(board.Exists(std::string("a/") + name));
  }
  EXPECT_FALSE(fs::is_symlink(board.Path("sale/HERE.ZIP")));
  EXPECT_EQ(board.Read("sale/HERE.ZIP"), "real bytes");
  EXPECT_FALSE(board.Exists("a/HERE.ZIP"));
  EXPECT_EQ(board.Read("a/real.bin"), "real bytes");
  EXPECT_EQ(board.Read("outside/secret"), "keys");
  EXPECT_EQ(board.ReadLines("sale/FILES.BBS").size(), 5u);
}

// Another program removes or replaces the copy while a move across file systems runs (a
// Clean in a second Quaylot, a script). It holds the SALE list's lock, so the move waits
// for it before adding the line and deleting the source: the source must stay.
TEST_F(LiveBoardTest, ASourceIsKeptWhenItsCopyIsGoneBeforeTheDelete) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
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

// Another program replaces the source or writes more to it while the copy of a move
// across file systems runs (a new upload of the same name, an upload still coming in):
// the name is not deleted. A grown source is whole where it was, so the move is taken
// back; a replaced one leaves the copy the only place of the old file's bytes, so both
// stay.
TEST_F(LiveBoardTest, ASourceThatChangedDuringTheCopyIsNotDeleted) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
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

// Another program works on the SALE list while a Sell within one file system waits for
// its lock, with the file renamed into SALE already: the list it leaves full takes no
// line, so the file goes back where it was; a list it leaves read-only takes none either,
// and when it has also put a new file under the old name (a new upload), that file is
// never replaced: the sold one stays in SALE and the notice says so.
TEST_F(LiveBoardTest, ARenamedFileWhoseLineCannotBeAddedGoesBackUnlessItsNameWasTaken) {
  for (bool name_taken : {false, true}) {
    SCOPED_TRACE(name_taken ? "its old name taken meanwhile" : "the list filled meanwhile");
    const std::string big = OpenWithBigSource();
    const pid_t child = OnceCopied([name_taken] {
      if (name_taken) {
        // The new upload first: a list seen read-only refuses the line at once, with or
        // without the lock.
        ReplaceWith("a/BIG.BIN", "new upload");
        chmod("sale/FILES.BBS", 0444);
      } else {
        std::string lines;
        for (int i = 1; i < 512; ++i) lines += " line " + std::to_string(i) + "\r\n";
        ReplaceWith("sale/FILES.BBS", " SALE\r\n" + lines);
      }
    });
    ASSERT_GT(child, 0);
    Sell(1);
    waitpid(child, nullptr, 0);
    chmod(board.Path("sale/FILES.BBS").c_str(), 0644);
    EXPECT_EQ(program.EntryInfo.NoFile[1], 0);
    EXPECT_FALSE(SaleListNames("BIG.BIN"));
    ASSERT_EQ(console.Notices().size(), 1u);
    if (name_taken) {
      EXPECT_TRUE(board.Read("a/BIG.BIN") == "new upload");
      EXPECT_TRUE(board.Read("sale/BIG.BIN") == big);
      EXPECT_EQ(console.Notices()[0], "ABORTING! Moved, but not added to the target list: access denied....");
    } else {
      EXPECT_TRUE(board.Read("a/BIG.BIN") == big);
      EXPECT_FALSE(board.Exists("sale/BIG.BIN"));
      EXPECT_EQ(board.ReadLines("sale/FILES.BBS").size(), 512u);
      EXPECT_EQ(console.Notices()[0], "ABORTING! The target list file already has 512 lines....");
    }
    console.waits.clear();
  }
}

// A source that cannot be deleted after a complete copy: the target gets neither the
// line nor the file, and a second try adds the line once.
TEST_F(LiveBoardTest, AMoveWhoseSourceCannotBeDeletedIsTakenBack) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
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
  EXPECT_EQ(console.Notices()[0], "ABORTING! Moved back, not added to the target list: a link to nothing....");
  EXPECT_FALSE(board.Exists("sale/FOO.ZIP"));

  console.waits.clear();
  board.dir().Write("outside/made.bbs", " elsewhere\r\n");
  ASSERT_EQ(lchown(board.Path("sale/FILES.BBS").c_str(), 4242, 4242), 0);
  Sell(2);
  EXPECT_EQ(board.Read("outside/made.bbs"), " elsewhere\r\n");
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], "ABORTING! Moved back, not added to the target list: an unsafe link....");
}

}  // namespace
}  // namespace quaylot
