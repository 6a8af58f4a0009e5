#include "commands/copy_progress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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
  CopyProgressDisplay display(program, "FOO.ZIP");

  display.Update(2 * kMiB, 4 * kMiB);  // a copy of a few megabytes passes quickly
  EXPECT_FALSE(display.Shown());
  EXPECT_TRUE(console.waits.empty());

  display.Update(2 * kMiB, 8 * kMiB);
  ASSERT_EQ(console.waits.size(), 1u);
  EXPECT_EQ(console.waits[0].ms, 0);
  EXPECT_EQ(console.Text(24, 1, 19), "Copying FOO.ZIP....");
  EXPECT_EQ(console.AttrAt(1, 24), 0x8E);
  EXPECT_EQ(console.Text(25, 1, 57), Bar(7) + " 2097152 of 8388608 bytes");
  EXPECT_EQ(screen.WindowTop(), 7);
  EXPECT_EQ(screen.WindowBottom(), 21);
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_EQ(screen.TextAttr(), attr);

  display.Update(2 * kMiB + 1, 8 * kMiB);  // no visible change, no redraw
  EXPECT_EQ(console.waits.size(), 1u);
  display.Update(8 * kMiB, 8 * kMiB);
  EXPECT_EQ(console.Text(25, 1, 57), Bar(30) + " 8388608 of 8388608 bytes");
}

class LongCopyTest : public FileMenuTest {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    board.WriteList("a", {Entry("BIG.ZIP", "a long copy"), Entry("SMALL.ZIP", "a short one")});
    board.WriteFile("a/BIG.ZIP", static_cast<std::size_t>(6 * kMiB));
    board.WriteFile("a/SMALL.ZIP", 5000);
    Open("a");
  }
  int ProgressDraws() const {
    int draws = 0;
    for (const auto& wait : console.waits) draws += wait.ms == 0;
    return draws;
  }
};

TEST_F(LongCopyTest, SellShowsProgressThenTheFileScreenComesBack) {
  console.Type("Y");
  SellEntry(program);
  EXPECT_TRUE(board.Exists("sale/BIG.ZIP"));
  ASSERT_GE(ProgressDraws(), 2);
  const Screen& last = console.waits.back().screen;
  EXPECT_EQ(last.RowText(24).substr(0, 19), "Copying BIG.ZIP....");
  EXPECT_EQ(last.RowText(25).substr(0, 57), Bar(30) + " 6291456 of 6291456 bytes");
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(Row(7).substr(0, 4), "--- ");

  console.waits.clear();
  console.Type("Y");
  SellEntry(program);
  EXPECT_TRUE(board.Exists("sale/SMALL.ZIP"));
  EXPECT_EQ(ProgressDraws(), 0);
}

TEST_F(LongCopyTest, ACopyCutShortClearsTheProgressForTheNotice) {
  // The destination takes 3 MiB only: the copy shows progress, then fails.
  for (int i = 0; i < 40; ++i) console.Extended(0x53);
  console.Type(board.Path("b") + "\r");
  {
    const testing::ScopedLimit limit(RLIMIT_FSIZE, static_cast<rlim_t>(3 * kMiB));
    CopyEntry(program);
  }

  EXPECT_GE(ProgressDraws(), 1);
  ASSERT_EQ(console.Notices().size(), 1u);
  EXPECT_EQ(console.Notices()[0], std::string(21, ' ') + "ABORTING! Invalid file name/path....");
  EXPECT_EQ(console.waits.back().screen.RowText(24), std::string(80, ' '));
  EXPECT_TRUE(PromptRowsBlank());
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(fs::file_size(board.Path("a/BIG.ZIP")), static_cast<std::uintmax_t>(6 * kMiB));
}

}  // namespace
}  // namespace quaylot
