// SPDX-License-Identifier: MIT
// Within one operation each directory is resolved once; what changes on disk between two
// of its look-ups must still never carry it to another directory than the path names
// now, nor through a link the link rules refuse. The next operation resolves afresh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_cache.h"
#include "platform/files_resolve.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using files_detail::kNameCacheSettle;
using files_detail::ResolveDirectory;
using testing::TempDir;
namespace fs = std::filesystem;

class FileOperationTest : public ::testing::Test {
 protected:
  // An area spelt in lower case on disk, under a drive whose names have stood still
  // long enough to be kept (the clock says so).
  void SetUp() override {
    temp.Write("board/c/area/OLD.ZIP", "old");
    setenv("QUAYLOT_DRIVE_C", temp.Path("board/c").c_str(), 1);
    now = WallClockNs() + 10 * kNameCacheSettle;
  }
  void TearDown() override { unsetenv("QUAYLOT_DRIVE_C"); }

  // The host directory C:\AREA resolves to, or "#" and the code.
  std::string Resolve() {
    std::string host;
    const std::int16_t status = ResolveDirectory(files, "C:\\AREA", host);
    return status == dos::kOk ? fs::path(host).lexically_relative(temp.path()).string() : "#" + std::to_string(status);
  }
  // The ordinary files that C:\AREA lists now.
  std::vector<std::string> Files() {
    std::vector<DirectoryItem> items;
    std::vector<std::string> names;
    if (ListDirectory(files, "C:\\AREA", items) != dos::kOk) return {"#"};
    for (const DirectoryItem& item : items) names.push_back(item.name);
    return names;
  }

  std::int64_t now = 0;
  FileServices files{[this] { return now; }};
  TempDir temp;
};

TEST_F(FileOperationTest, ALaterLookUpSeesTheDirectoryThePathNamesNow) {
  struct Case {
    const char* what;
    std::function<void(TempDir&)> change;
    std::string after;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](TempDir&) {}, "board/c/area", {"OLD.ZIP"}},
      {"moved away", [](TempDir& t) { fs::rename(t.Path("board/c/area"), t.Path("board/c/moved")); }, "#3", {"#"}},
      {"replaced by a new directory of that name",
       [](TempDir& t) {
         fs::rename(t.Path("board/c/area"), t.Path("board/c/moved"));
         t.Write("board/c/area/NEW.ZIP", "new");
       },
       "board/c/area",
       {"NEW.ZIP"}},
      {"the drive's folder moved and another put in its place",
       [](TempDir& t) {
         fs::rename(t.Path("board/c"), t.Path("board/c-moved"));
         t.Write("board/c/Area/OTHER.ZIP", "other");
       },
       "board/c/Area",
       {"OTHER.ZIP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(temp.Path("board"));
    temp.Write("board/c/area/OLD.ZIP", "old");
    FileOperation operation(files);
    ASSERT_EQ(Resolve(), "board/c/area");
    ASSERT_EQ(Files(), std::vector<std::string>{"OLD.ZIP"});
    c.change(temp);
    EXPECT_EQ(Resolve(), c.after);
    EXPECT_EQ(Files(), c.listed);
  }
}

// A spelling that matches exactly wins from the next operation on; within the one that
// resolved the directory its reads and writes stay in the directory it found first.
TEST_F(FileOperationTest, ATwinInOtherCaseCountsFromTheNextOperation) {
  temp.MakeDir("board/c/other");
  const auto other = [&] {
    std::string host;
    EXPECT_EQ(ResolveDirectory(files, "C:\\OTHER", host), dos::kOk);
    return fs::path(host).filename().string();
  };
  {
    FileOperation operation(files);
    ASSERT_EQ(Resolve(), "board/c/area");
    temp.MakeDir("board/c/OTHER");  // a twin of a directory not yet looked up
    EXPECT_EQ(other(), "other");
    temp.Write("board/c/AREA/TWIN.ZIP", "twin");
    EXPECT_EQ(Resolve(), "board/c/area");
    EXPECT_EQ(Files(), std::vector<std::string>{"OLD.ZIP"});
    std::int16_t status = -1;
    EXPECT_FALSE(FindFile(files, FilePath::Entry("C:\\AREA", "TWIN.ZIP"), status));
    EXPECT_TRUE(FindFile(files, FilePath::Entry("C:\\AREA", "OLD.ZIP"), status));
  }
  EXPECT_EQ(Resolve(), "board/c/AREA");
  EXPECT_EQ(other(), "OTHER");
  std::int16_t status = -1;
  EXPECT_TRUE(FindFile(files, FilePath::Entry("C:\\AREA", "TWIN.ZIP"), status));
  FileOperation operation(files);
  EXPECT_EQ(Files(), std::vector<std::string>{"TWIN.ZIP"});
}

// A directory that changed just now is read on every look-up outside an operation; in
// one, its names are read once, and a directory found through them that went away
// meanwhile is still missed.
TEST_F(FileOperationTest, NamesOfADirectoryChangedJustNowAreReadOncePerOperation) {
  temp.Write("board/c/other/NEW.ZIP", "new");
  now = WallClockNs();  // everything changed just now
  const auto reads = [&] { return files.names().Stats().reads; };
  const std::uint64_t before = reads();
  EXPECT_EQ(Resolve(), "board/c/area");
  EXPECT_EQ(Resolve(), "board/c/area");
  EXPECT_EQ(reads() - before, 2u);
  FileOperation operation(files);
  const std::uint64_t in_operation = reads();
  EXPECT_EQ(Resolve(), "board/c/area");
  std::string host;
  EXPECT_EQ(ResolveDirectory(files, "C:\\OTHER", host), dos::kOk);
  EXPECT_EQ(reads() - in_operation, 1u);
  fs::rename(temp.Path("board/c/area"), temp.Path("board/c/gone"));
  EXPECT_EQ(Resolve(), "#3");
}

// The board's folder swapped, between two look-ups, for another user's link to a tree of
// a third: the second look-up walks the way again and refuses it, as a first one would.
TEST_F(FileOperationTest, ALinkSwappedInBetweenIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
  temp.Write("elsewhere/c/area/SECRET.ZIP", "secret");
  ASSERT_EQ(chown(temp.Path("elsewhere").c_str(), 4244, 4244), 0);
  FileOperation operation(files);
  ASSERT_EQ(Resolve(), "board/c/area");
  fs::rename(temp.Path("board"), temp.Path("board-moved"));
  fs::create_symlink(temp.Path("elsewhere"), temp.Path("board"));
  ASSERT_EQ(lchown(temp.Path("board").c_str(), 4242, 4242), 0);
  EXPECT_EQ(Resolve(), "#" + std::to_string(dos::kForeignLink));
  EXPECT_EQ(Files(), std::vector<std::string>{"#"});
}

}  // namespace
}  // namespace quaylot
