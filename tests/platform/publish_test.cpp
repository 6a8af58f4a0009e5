// SPDX-License-Identifier: MIT
// Files written aside and published in one step, and what a killed process leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/temp_names.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::TempDir;

// Both ways of writing aside: unnamed (O_TMPFILE) and under a hidden name.
class AsideTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("QUAYLOT_NO_TMPFILE", "1", 1);
  }
  void TearDown() override { unsetenv("QUAYLOT_NO_TMPFILE"); }
  FilePath At(const std::string& relative) const { return FilePath::Path(dir.Path(relative)); }
  static void Write(ByteFile& file, const std::string& bytes) {
    const ByteCount written = file.Write(bytes.data(), bytes.size());
    ASSERT_FALSE(written.failed);
    ASSERT_EQ(written.bytes, bytes.size());
  }

  TempDir dir;
  FileServices files;
};

INSTANTIATE_TEST_SUITE_P(UnnamedAndHidden, AsideTest, ::testing::Bool());

TEST_P(AsideTest, NothingHasTheNameUntilTheFileIsWhole) {
  dir.Write("outside", "precious");
  fs::create_symlink(dir.Path("outside"), dir.Path("link.zip"));
  dir.Write("old.zip", "old");
  for (const char* name : {"new.zip", "link.zip", "old.zip"}) {
    SCOPED_TRACE(name);
    ByteFile file;
    ASSERT_EQ(file.CreateAside(files, At(name)), dos::kOk);
    Write(file, "new contents");
    // Before it is published the name is not the new file's.
    EXPECT_FALSE(dir.Exists(name) && dir.Read(name) == "new contents");
    FileIdentity made;
    ASSERT_EQ(file.Publish(true, &made), dos::kOk);
    ASSERT_EQ(file.Close(), dos::kOk);
    EXPECT_FALSE(fs::is_symlink(dir.Path(name)));
    EXPECT_EQ(dir.Read(name), "new contents");
    EXPECT_TRUE(StillHolds(files, At(name), made));
  }
  EXPECT_EQ(dir.Read("outside"), "precious");
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"link.zip", "new.zip", "old.zip", "outside"}));

  // Unpublished, it goes without a trace; without replace, a taken name is refused.
  {
    ByteFile dropped;
    ASSERT_EQ(dropped.CreateAside(files, At("dropped.zip")), dos::kOk);
    Write(dropped, "never seen");
  }
  ByteFile second;
  ASSERT_EQ(second.CreateAside(files, At("old.zip")), dos::kOk);
  Write(second, "second");
  EXPECT_EQ(second.Publish(false), dos::kAccessDenied);
  second.Close();
  EXPECT_EQ(dir.Read("old.zip"), "new contents");
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"link.zip", "new.zip", "old.zip", "outside"}));
}

// A process killed while it writes aside leaves at most a hidden file, which the next
// sweep of that directory removes, whether by a pass of its own or from the names a
// directory read passed by; a live process's file and other hidden files stay.
TEST_P(AsideTest, LeftoversOfAKilledProcessAreRemoved) {
  dir.Write(".other", "not ours");
  const auto leave_a_file_behind = [&] {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      ByteFile file;
      if (file.CreateAside(files, At("copy.zip")) != dos::kOk) _exit(1);
      file.Write("half", 4);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  };
  ByteFile live;
  ASSERT_EQ(live.CreateAside(files, At("live.zip")), dos::kOk);
  const std::function<void()> sweeps[] = {
      [&] { RemoveLeftoverFiles(files, At("FILES.BBS")); },
      [&] {
        DirectoryTable table;
        ASSERT_EQ(table.Read(files, dir.Path()), dos::kOk);
        table.RemoveLeftovers();
        // Told that the table swept the list's directory, the pass of its own leaves it.
        RemoveLeftoverFiles(files, At("FILES.BBS"), true);
      },
  };
  for (const auto& sweep : sweeps) {
    leave_a_file_behind();
    const std::vector<std::string> left = Listing(dir.Path());
    EXPECT_EQ(left.size(), GetParam() ? 3u : 1u) << "hidden names only where there is no unnamed file";
    // Of the hidden names, only the dead process's is told as left behind.
    int interrupted = 0;
    for (const std::string& name : left) interrupted += IsInterruptedWriteName(name);
    EXPECT_EQ(interrupted, GetParam() ? 1 : 0);
    sweep();
    EXPECT_EQ(Listing(dir.Path()).size(), GetParam() ? 2u : 1u) << "the live process's file stays";
  }
  EXPECT_EQ(live.Publish(true), dos::kOk);
  live.Close();
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{".other", "live.zip"}));
}

// On a shared directory the host that made a temporary file may be another: its
// processes cannot be asked about, so its file goes once it has not changed for a day,
// whichever host made it. Names of other forms, and directories, are never touched.
TEST(TempNamesTest, ALoadRemovesATemporaryFileOfAnyHostOnceItIsADayOld) {
  TempDir dir;
  FileServices files;
  testing::LiveTempFile live(files, dir.Path());
  const std::string other_host = testing::TempNameOf("0dd", "1234", "5678");
  const std::string dead_here = testing::TempNameOf(live.HostTag(), "99999999");
  ASSERT_TRUE(TempFileMakerOf(other_host));
  ASSERT_FALSE(TempFileMakerOf(other_host)->this_host);
  for (const std::string& name : {other_host, dead_here, std::string(".quaylot-save-AbC123"),
                                  std::string(".quaylot-notes")}) {
    dir.Write(name, "half a copy");
  }
  fs::create_directory(dir.Path(testing::TempNameOf("0dd", "1", "1")));
  const std::int64_t day_and_hour = kTempFileLifetimeNs + 3600LL * 1'000'000'000;
  FileServices a_day_later([&] { return WallClockNs() + day_and_hour; });
  const std::function<void(FileServices&)> sweeps[] = {
      [&](FileServices& clock) { RemoveLeftoverFiles(clock, FilePath::Path(dir.Path("FILES.BBS"))); },
      [&](FileServices& clock) {
        DirectoryTable table;
        ASSERT_EQ(table.Read(clock, dir.Path()), dos::kOk);
        table.RemoveLeftovers();
      },
  };
  for (const auto& sweep : sweeps) {
    dir.Write(other_host, "half a copy");
    dir.Write(dead_here, "half a copy");
    sweep(files);
    EXPECT_TRUE(dir.Exists(other_host)) << "a copy on another host may still run";
    EXPECT_FALSE(dir.Exists(dead_here)) << "this host's dead process";
    sweep(a_day_later);
    EXPECT_FALSE(dir.Exists(other_host));
    EXPECT_TRUE(dir.Exists(".quaylot-save-AbC123"));
    EXPECT_TRUE(dir.Exists(".quaylot-notes"));
    EXPECT_TRUE(fs::is_directory(dir.Path(testing::TempNameOf("0dd", "1", "1"))));
  }
}

}  // namespace
}  // namespace quaylot
