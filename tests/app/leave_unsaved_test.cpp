// SPDX-License-Identifier: MIT
// A list that can never be saved does not trap the operator: after a failed save, Esc
// or Q again asks whether to leave without saving, and only Y leaves, with the list in
// a rescue file first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/board.h"
#include "support/notice_console.h"
#include "support/own_mount.h"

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
  std::vector<fs::path> RescueFiles() const { return testing::RescueFiles(board.Path("state")); }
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

// A list that went to a rescue file (the file was changed elsewhere on the same line)
// is named on the prompt rows until the operator's next key, over the directory menu
// the leaving drew; that key still does what it does there, and the program's end
// tells the path again.
TEST_F(LeaveUnsavedTest, ARescueFileIsNamedUntilTheNextKeyWhichStillActs) {
  int reads = 0;
  std::vector<std::string> prompt_rows;  // rows 24 and 25 at each key read
  console.OnKeyRead([&] {
    prompt_rows.push_back(TrimTrailingBlanks(console.Text(24, 1, 78)) + "|" + TrimTrailingBlanks(console.Text(25, 1, 78)));
    // Before Esc: another program changes the line that Del removed.
    if (++reads == 4) board.WriteList("a", {" Area A, renamed", Entry("ONE.ZIP", "first file"), Entry("TWO.ZIP", "second file")});
  });
  console.Key(13);
  console.Extended(0x53);  // Del: line 1 goes
  console.Key(kEsc);       // the save finds the clash: the list goes to a rescue file
  console.Extended(0x50);  // Down, on the directory menu
  console.Type("Q");
  int code = -1;
  ASSERT_TRUE(Run(code));
  const std::vector<fs::path> rescued = RescueFiles();
  ASSERT_EQ(rescued.size(), 1u);
  ASSERT_EQ(prompt_rows.size(), 7u);
  EXPECT_EQ(prompt_rows[4], "ABORTING! The list file was changed elsewhere too; yours went to:|" + rescued[0].string());
  EXPECT_EQ(prompt_rows[5], "|") << "Down (its first byte) cleared the rows";
  EXPECT_EQ(program.ListView.Current, 2) << "and moved the highlight";
  EXPECT_EQ(RescueNotes(program),
            std::vector<std::string>{"The list " + board.DirText("a") + "\\FILES.BBS was not saved there; it went to " +
                                     rescued[0].string()});
}

// When no rescue file can be written either, the question says that leaving loses the
// changes, before Y is pressed; N still stays, and the end of the program says so again.
TEST_F(LeaveUnsavedTest, WithoutARescueFileTheQuestionSaysTheChangesWillBeLost) {
  struct Case {
    const char* fault;
    const char* cause;
    bool file_in_the_way;  // else the state directory is on a read-only mount
  };
  for (const Case& c : {Case{"a file where the state directory goes", "path not found", true},
                        Case{"a read-only file system", "read-only file system", false}}) {
    SCOPED_TRACE(c.fault);
    testing::TestBoard here;
    here.WriteConfig({"a"});
    here.WriteList("a", {" Area A", Entry("ONE.ZIP", "first file")});
    here.WriteFile("a/ONE.ZIP", 1234);
    chmod(here.Path("a").c_str(), 0555);  // no save can work
    here.dir().MakeDir("state");
    if (c.file_in_the_way) here.dir().Write("state/quaylot", "");
    setenv("XDG_STATE_HOME", here.Path("state").c_str(), 1);
    // What the prompt rows showed when the answers were read, and what the run left.
    const auto run = [&] {
      testing::NoticeConsole keys;
      Program run_program{keys};
      std::string seen;
      keys.OnKeyRead([&] {
        const std::string row = TrimTrailingBlanks(keys.Text(25, 1, 78));
        if (row.find("Leave without saving?") != std::string::npos) {
          seen += TrimTrailingBlanks(keys.Text(24, 1, 78)) + "|" + row + "\n";
        }
      });
      keys.Key(13);
      keys.Extended(0x53);
      keys.Key(kEsc);   // the save fails
      keys.Key(kEsc);   // asks
      keys.Type("N");   // stays
      keys.Key(kEsc);   // the save fails again
      keys.Key(kEsc);   // asks
      keys.Type("Y");   // leaves
      keys.Type("Q");
      try {
        RunQuaylot(run_program);
      } catch (const KeysExhausted&) {
        return seen + "stuck";
      }
      const std::vector<std::string> notes = RescueNotes(run_program);
      return seen + keys.notices.back() + "\n" + (notes.empty() ? "" : notes[0]);
    };
    std::string result;
    if (c.file_in_the_way) {
      result = run();
    } else {
      std::string why;
      const std::optional<std::string> in_mount = testing::InReadOnlyMount(here.Path("state"), run, why);
      if (!in_mount) {
        std::printf("skipped %s: %s\n", c.fault, why.c_str());
        chmod(here.Path("a").c_str(), 0755);
        continue;
      }
      result = *in_mount;
    }
    chmod(here.Path("a").c_str(), 0755);
    const std::string question = std::string("WARNING! List file not saved; no rescue file either: ") + c.cause +
                              "|Leave without saving? The changes will be lost (no rescue file):\n";
    EXPECT_EQ(result, question + question + "ABORTING! List file not saved, nor a rescue file: " + c.cause + "....\n" +
                          "The changes to " + here.DirText("a") + "\\FILES.BBS are lost: no rescue file (" + c.cause +
                          ").");
  }
}

}  // namespace
}  // namespace quaylot
