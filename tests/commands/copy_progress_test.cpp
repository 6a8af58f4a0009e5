// SPDX-License-Identifier: MIT
#include "commands/copy_progress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "commands/rename_copy.h"
#include "commands/sell_hurl.h"
#include "file_menu_fixture.h"
#include "support/scoped_limit.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using file_commands::CopyProgressDisplay;
using testing::Entry;
using testing::FileMenuTest;

constexpr std::int64_t kMiB = 1 << 20;

std::string Bar(int filled) {
  return "[" + std::string(static_cast<std::size_t>(filled), '\xDB') +
         std::string(static_cast<std::size_t>(30 - filled), '\xB0') + "]";
}

// The display draws on the prompt rows and hands the screen back as it found it.
TEST(CopyProgressDisplayTest, ShowsBytesAndABarForLongCopiesOnly) {
  testing::RecordingConsole console;
  Program program(console);
  Screen& screen = program.screen();
  screen.Window(1, 7, 80, 21);
  screen.GotoXY(5, 3);
  screen.TextColor(13);
  const std::uint8_t attr = screen.TextAttr();
  CopyProgressDisplay display(program, "FOO.ZIP", [] { return std::int64_t{0}; });

  display.Update(2 * kMiB, 4 * kMiB);  // a copy of a few megabytes passes quickly
  EXPECT_FALSE(display.Shown());
  EXPECT_TRUE(console.presented.empty());

  display.Update(2 * kMiB, 8 * kMiB);
  ASSERT_EQ(console.presented.size(), 1u);
  EXPECT_TRUE(console.waits.empty()) << "the copy is shown, never waited for";
  EXPECT_EQ(console.Text(24, 1, 19), "Copying FOO.ZIP....");
  EXPECT_EQ(console.AttrAt(1, 24), 0x8E);
  EXPECT_EQ(console.Text(25, 1, 57), Bar(7) + " 2097152 of 8388608 bytes");
  EXPECT_EQ(screen.WindowTop(), 7);
  EXPECT_EQ(screen.WindowBottom(), 21);
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_EQ(screen.TextAttr(), attr);

  display.Update(2 * kMiB + 1, 8 * kMiB);  // no visible change, no redraw
  EXPECT_EQ(console.presented.size(), 1u);
  display.Update(8 * kMiB, 8 * kMiB);
  EXPECT_EQ(console.Text(25, 1, 57), Bar(30) + " 8388608 of 8388608 bytes");
}

// A fast copy moves on many times between paints: the screen model always holds the
// latest figure, the terminal is shown it at most ten times a second, and the end of
// the copy is always shown.
TEST(CopyProgressDisplayTest, PresentsAtMostTenTimesASecondAndAlwaysTheEnd) {
  testing::RecordingConsole console;
  Program program(console);
  std::int64_t now_ms = 5000;
  CopyProgressDisplay display(program, "BIG.BIN", [&] { return now_ms; });
  const std::int64_t total = 1000 * kMiB;
  // 1 MiB every 3 ms: 1,000 updates in three seconds.
  for (std::int64_t mib = 1; mib <= 1000; ++mib, now_ms += 3) {
    display.Update(mib * kMiB, total);
    const std::string copied = std::to_string(mib * kMiB) + " of ";
    ASSERT_EQ(console.Text(25, 34, 33 + static_cast<int>(copied.size())), copied);
  }
  // At once, then every 100 ms (the updates fall on 102, 201, ...), then the end.
  ASSERT_EQ(console.presented.size(), 31u);
  const auto shown_bytes = [&](std::size_t i) {
    const std::string row = console.presented[i].RowText(25);
    return row.substr(33, row.find(' ', 33) - 33);
  };
  EXPECT_EQ(shown_bytes(0), std::to_string(kMiB));
  EXPECT_EQ(shown_bytes(1), std::to_string(35 * kMiB));
  EXPECT_EQ(shown_bytes(30), std::to_string(total));
  EXPECT_EQ(console.presented.back().RowText(25).substr(0, 32), Bar(30));
}

class LongCopyTest : public FileMenuTest {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    board.WriteList("a", {Entry("BIG.ZIP", "a long copy"), Entry("SMALL.ZIP", "a short one")});
    board.WriteFile("a/BIG.ZIP", static_cast<std::size_t>(kBigSize));
    board.WriteFile("a/SMALL.ZIP", 5000);
    Open("a");
    console.presented.clear();
  }
  // Each time the terminal would be painted during the command: the screen shown while
  // work runs, and a wait.
  std::size_t Paints() const { return console.presented.size() + console.waits.size(); }
  std::vector<Screen> ProgressShown() const {
    std::vector<Screen> shown;
    for (const Screen& screen : console.presented)
      if (screen.RowText(24).rfind("Copying BIG.ZIP....", 0) == 0) shown.push_back(screen);
    return shown;
  }
  static constexpr std::int64_t kBigSize = 64 * kMiB;
};

// Across file systems a Sell is a copy; within one it is a rename, which shows nothing.
TEST_F(LongCopyTest, SellShowsProgressThenTheFileScreenComesBack) {
  if (!OnAnotherFileSystem("a")) GTEST_SKIP() << other_fs->why_not();
  const std::string bytes = board.Read("a/BIG.ZIP");
  console.Type("Y");
  const auto start = std::chrono::steady_clock::now();
  SellEntry(program);
  const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(board.Read("sale/BIG.ZIP") == bytes) << "the copy is the file, byte for byte";
  EXPECT_FALSE(board.Exists("a/BIG.ZIP"));
  const std::vector<Screen> shown = ProgressShown();
  ASSERT_GE(shown.size(), 2u) << "the start of the copy and its end";
  EXPECT_EQ(shown.front().RowText(25).substr(0, 58), Bar(3) + " 8388608 of 67108864 bytes");
  EXPECT_EQ(shown.back().RowText(25).substr(0, 59), Bar(30) + " 67108864 of 67108864 bytes");
  // Not a paint for each piece copied: at once, ten a second, the end, the screen after.
  EXPECT_LE(Paints(), static_cast<std::size_t>(4 + took_ms.count() / 100)) << took_ms.count() << " ms";
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(Row(7).substr(0, 4), "--- ");

  console.presented.clear();
  console.Type("Y");
  SellEntry(program);
  EXPECT_TRUE(board.Exists("sale/SMALL.ZIP"));
  EXPECT_TRUE(ProgressShown().empty());
}

TEST_F(LongCopyTest, ACopyCutShortClearsTheProgressForTheNotice) {
  // The destination takes 3 MiB only: the copy shows progress, then fails.
  for (int i = 0; i < 40; ++i) console.Extended(0x53);
  console.Type(board.Path("b") + "\r");
  {
    const testing::ScopedLimit limit(RLIMIT_FSIZE, static_cast<rlim_t>(3 * kMiB));
    CopyEntry(program);
  }

  EXPECT_FALSE(ProgressShown().empty());
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + "ABORTING! Invalid file name/path....");
  EXPECT_EQ(console.waits.back().screen.RowText(24), std::string(80, ' '));
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(fs::file_size(board.Path("a/BIG.ZIP")), static_cast<std::uintmax_t>(kBigSize));
}

}  // namespace
}  // namespace quaylot
