// A list that can never be saved does not trap the operator: after a failed save, Esc
// or Q again asks whether to leave without saving, and only Y leaves, with the list in
// a rescue file first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/board.h"
#include "support/notice_console.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::TestBoard;

constexpr std::uint8_t kEsc = 27;
constexpr const char* kQuestion = "WARNING! The list file is not saved  --Leave without saving? ";

class LeaveUnsavedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", board.Path("state").c_str(), 1);
    board.WriteConfig({"a"});
    board.WriteList("a", {" Area A", Entry("ONE.ZIP", "first file"), Entry("TWO.ZIP", "second file")});
    board.WriteFile("a/ONE.ZIP", 1234);
    board.WriteFile("a/TWO.ZIP", 12);
    console.OnKeyRead([this] { asked.push_back(TrimTrailingBlanks(console.Text(25, 1, 78)) == TrimTrailingBlanks(kQuestion)); });
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }
  // The list's read-only attribute: no save can work, also for root.
  void MakeTheListReadOnly() { chmod(board.Path("a/FILES.BBS").c_str(), 0444); }
  std::vector<fs::path> RescueFiles() const {
    std::vector<fs::path> found;
    if (fs::exists(board.Path("state/quaylot"))) {
      for (const auto& entry : fs::directory_iterator(board.Path("state/quaylot"))) {
        if (entry.is_regular_file()) found.push_back(entry.path());  // not the pending copies' folder
      }
    }
    return found;
  }
  // Runs the program; false when it asked for more keys than were queued (it is stuck).
  bool Run(int& code) {
    try {
      code = RunQuaylot(program);
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }

  TestBoard board;
  testing::NoticeConsole console;
  Program program{console};
  std::vector<bool> asked;  // at each key read: whether the question was on the screen
};

TEST_F(LeaveUnsavedTest, EscAfterAFailedSaveAsksAndYLeavesWithARescueFile) {
  const std::string before = board.Read("a/FILES.BBS");
  MakeTheListReadOnly();
  console.Key(13);                        // open a
  console.Extended(0x53);                 // Del: line 1 goes
  console.Key(kEsc);                      // the save fails; stays
  console.Key(kEsc);                      // asks
  console.Type("N");                      // stays
  console.Key(kEsc);                      // the save fails again
  console.Key(kEsc);                      // asks
  console.Type("y");                      // leaves
  console.Type("Q");                      // quits from the directory menu
  int code = -1;
  ASSERT_TRUE(Run(code)) << "the program never left the directory";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(asked, (std::vector<bool>{false, false, false, false, false, true, false, false, true, false}));
  EXPECT_EQ(board.Read("a/FILES.BBS"), before);
  const std::vector<fs::path> rescued = RescueFiles();
  ASSERT_EQ(rescued.size(), 1u);
  const std::vector<std::string> lines = testing::ReadCrLfLines(rescued[0]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TrimTrailingBlanks(lines[0]), Entry("ONE.ZIP", "first file"));
  EXPECT_NE(console.notices.back().find(rescued[0].filename().string()), std::string::npos)
      << console.notices.back();
}

TEST_F(LeaveUnsavedTest, QAfterAFailedSaveAsksAndYQuits) {
  MakeTheListReadOnly();
  console.Key(13);
  console.Extended(0x53);
  console.Type("Q");  // the save fails
  console.Type("Q");  // asks
  console.Type("Y");  // quits
  int code = -1;
  ASSERT_TRUE(Run(code)) << "the program never ended";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(RescueFiles().size(), 1u);
}

// A hang-up while the list cannot be saved: no one is left to ask, so the list goes to
// a rescue file.
TEST_F(LeaveUnsavedTest, AHangUpWithAListThatCannotBeSavedLeavesARescueFile) {
  MakeTheListReadOnly();
  console.Key(13);
  console.Extended(0x53);
  int reads = 0;
  console.OnKeyRead([&] {
    if (++reads == 4) SaveOnHangup(program);  // as the terminal's hang-up handler does
  });
  int code = -1;
  EXPECT_FALSE(Run(code));
  ASSERT_EQ(RescueFiles().size(), 1u);
  EXPECT_EQ(testing::ReadCrLfLines(RescueFiles()[0]).size(), 2u);
}

}  // namespace
}  // namespace quaylot
