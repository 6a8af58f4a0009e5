// SPDX-License-Identifier: MIT
#include "commands/dos_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/settings.h"
#include "text/text.h"
#include "commands/move_mode.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "console/memory_console.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "support/board.h"
#include "support/notice_console.h"
#include "support/scoped_env.h"

namespace quaylot {
namespace {

using testing::Entry;
using testing::ScopedEnv;
using testing::TestBoard;

// Keeps the screen as it stood when the terminal was handed to the interpreter, and
// the prompt rows at every wait.
class ShellConsole : public testing::NoticeConsole {
 public:
  // The rows are copied before the base class runs, so the snapshot holds exactly what was on
  // screen at the moment of the hand-over.
  void Suspend() override {
    at_suspend = Rows();
    NoticeConsole::Suspend();
  }
  std::vector<std::string> at_suspend;
};

// Each test sets the environment, calls Open to load the three-line list of directory "a", makes
// any edits, then calls Shell and checks the program, the console and the disk. The environment
// has to be set before Shell, because that is where the interpreter runs.
class ShellTest : public ::testing::Test {
 protected:
  // Also called by hand inside a test to rebuild the board after a script has wrecked it, so it
  // must write everything that Open relies on.
  void SetUp() override {
    board.WriteConfig({"a"});
    board.WriteList("a", {" Area A", Entry("FOO.ZIP", "deleted at the prompt"), Entry("BAR.ZIP", "stays")});
    board.WriteFile("a/FOO.ZIP", 100);
    board.WriteFile("a/BAR.ZIP", 200);
  }
  // An executable shell script in the board; returns its path.
  std::string Script(const std::string& name, const std::string& body) {
    board.dir().Write(name, "#!/bin/sh\n" + body + "\n");
    // The execute bit lets the script be started by its path, as an interpreter would be.
    chmod(board.Path(name).c_str(), 0755);
    return board.Path(name);
  }
  // Stands in for choosing the first directory with Enter (key 13): settings first, then the list,
  // then the view and the screen drawn from it.
  void Open() {
    ReadSettings(program);
    ASSERT_FALSE(program.Fatal);
    program.ListView.Current = 1;
    program.LastKey = 13;
    // Cleared first so that the assertion below proves this load, even when a test opens the list
    // a second time on the same program.
    program.ListLoaded = false;
    LoadList(program);
    ASSERT_TRUE(program.ListLoaded);
    program.MenuState = Menu::kFiles;
    ResetView(program);
    DrawFileScreen(program);
  }
  // Moves down only, and ends when Current reaches n, so n must be a line of the loaded list; a
  // smaller n leaves the cursor where it is.
  void GoTo(int n) {
    while (program.ListView.Current < n) CursorDown(program);
  }
  void Shell() {
    program.LastKey = 'D';
    ShellToDos(program);
  }
  std::string Line(int n) const { return FetchLine(program, static_cast<std::int16_t>(n)); }

  TestBoard board;
  ShellConsole console;
  // Built on a reference to the console, so the console must stay declared before it: members are
  // constructed in declaration order and destroyed in reverse.
  Program program{console};
};

TEST_F(ShellTest, SavesRunsTheShellAndReloadsTheList) {
  const ScopedEnv no_comspec("COMSPEC", nullptr);
  // The list is copied first, which shows what was saved before the interpreter started; removing
  // FOO.ZIP afterwards gives the reload a change to find. The relative paths need the script to
  // run in the board's directory.
  const ScopedEnv shell("SHELL", Script("shell.sh", "cp a/FILES.BBS seen.txt\nrm a/FOO.ZIP"));
  Open();
  GoTo(3);
  InsertLine(program);  // an unsaved change: a blank line 3
  ASSERT_TRUE(program.ListChanged);
  Shell();

  // The shell saw the list with the new line in it.
  const std::vector<std::string> seen = board.ReadLines("seen.txt");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2], std::string(79, ' '));
  ASSERT_EQ(console.at_suspend.size(), 25u);
  EXPECT_EQ(TrimTrailingBlanks(console.at_suspend[0]), "Shelling to DOS-- type EXIT to return to Quaylot....");
  EXPECT_NE(TrimTrailingBlanks(console.at_suspend[1]), "");
  // The byte count is matched as any number, so only the wording is fixed.
  EXPECT_TRUE(std::regex_match(TrimTrailingBlanks(console.at_suspend[2]), std::regex("Swapping [0-9]+ bytes to EMS")))
      << console.at_suspend[2];
  EXPECT_EQ(console.Suspends(), 1);
  EXPECT_EQ(console.Resumes(), 1);

  // Back on the file screen with the list as the disk now has it, line 1 current.
  EXPECT_EQ(program.MenuState, Menu::kFiles);
  EXPECT_FALSE(program.ListChanged);
  EXPECT_EQ(program.ListView.LineCount, 4);
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(program.ListView.Top, 1);
  EXPECT_EQ(Line(1), PadRight(" Area A", 126));
  EXPECT_EQ(Line(2).substr(0, 7), "FOO.ZIP");
  EXPECT_EQ(program.EntryInfo.SizeText[2].str(), "MISSING   ");
  EXPECT_EQ(program.EntryInfo.NoFile[2], 1);
  EXPECT_EQ(program.EntryInfo.SizeText[4].str(), "200        ");
  EXPECT_EQ(console.Text(2, 1, 14), "ListFile Name:");
  EXPECT_EQ(console.Text(7, 1, 7), " Area A");
  EXPECT_EQ(console.AttrAt(1, 7), 0x70);
  EXPECT_EQ(console.Text(8, 1, 7), "FOO.ZIP");
  EXPECT_EQ(program.screen().WindowTop(), 7);
  EXPECT_EQ(program.screen().CursorRow(), 7);
}

// Each script leaves its own marker file, so the files on disk tell which interpreter ran.
TEST_F(ShellTest, ComspecComesBeforeShell) {
  const ScopedEnv comspec("COMSPEC", Script("comspec.sh", "touch by-comspec"));
  const ScopedEnv shell("SHELL", Script("shell.sh", "touch by-shell"));
  Open();
  Shell();
  EXPECT_TRUE(board.Exists("by-comspec"));
  EXPECT_FALSE(board.Exists("by-shell"));
  EXPECT_EQ(program.MenuState, Menu::kFiles);
}

TEST_F(ShellTest, NoInterpreterComesStraightBack) {
  const ScopedEnv comspec("COMSPEC", board.Path("no-such-interpreter"));
  Open();
  GoTo(2);
  Shell();
  EXPECT_EQ(console.Suspends(), 1);
  EXPECT_EQ(console.Resumes(), 1);
  EXPECT_EQ(program.MenuState, Menu::kFiles);
  EXPECT_EQ(program.ListView.Current, 1);
  EXPECT_EQ(program.ListView.LineCount, 3);
  EXPECT_EQ(program.EntryInfo.SizeText[2].str(), "100        ");
  EXPECT_TRUE(console.notices.empty());
}

TEST_F(ShellTest, ListThatCannotBeSavedKeepsTheOperatorHere) {
  const ScopedEnv comspec("COMSPEC", Script("comspec.sh", "touch ran"));
  Open();
  GoTo(2);
  InsertLine(program);
  // Made read-only only after the load and the insertion, so that the save is the one step that
  // fails.
  chmod(board.Path("a/FILES.BBS").c_str(), 0444);
  const std::string on_disk = board.Read("a/FILES.BBS");
  Shell();
  EXPECT_FALSE(board.Exists("ran"));
  EXPECT_EQ(console.Suspends(), 0);
  EXPECT_TRUE(program.ListChanged);
  EXPECT_EQ(program.MenuState, Menu::kFiles);
  EXPECT_EQ(program.ListView.LineCount, 4);
  EXPECT_EQ(program.ListView.Current, 2);
  EXPECT_EQ(Line(2), std::string(79, ' '));
  EXPECT_EQ(board.Read("a/FILES.BBS"), on_disk);
  ASSERT_EQ(console.notices.size(), 1u);
  // A result of 0 from rfind with position 0 means the notice starts with this text; what follows
  // is left open.
  EXPECT_EQ(console.notices[0].rfind("ABORTING! List file not saved", 0), 0u) << console.notices[0];
  // The file screen is still there, the list window selected.
  EXPECT_EQ(console.Text(2, 1, 14), "ListFile Name:");
  EXPECT_EQ(program.screen().WindowTop(), 7);
}

TEST_F(ShellTest, ListThatCannotBeLoadedAgainSendsTheOperatorBack) {
  std::string many;
  // One append per line, run after the script has emptied the list, gives exactly 600 lines, above
  // the limit of 512.
  for (int i = 0; i < 600; ++i) many += "printf ' line\\r\\n' >> a/FILES.BBS\n";
  struct Case {
    const char* name;
    std::string body;
    std::size_t lines_left;  // in the list file afterwards; 0: the directory is gone
  };
  const std::vector<Case> cases = {
      {"the directory was removed", "rm -r a", 0},
      {"the list grew past 512 lines", ": > a/FILES.BBS\n" + many, 600},
  };
  for (const auto& [name, body, lines_left] : cases) {
    SCOPED_TRACE(name);
    const ScopedEnv comspec("COMSPEC", Script("comspec.sh", body));
    Open();
    GoTo(2);
    // Taken before the shell runs, so the expected notice names the directory that was open at
    // that time.
    const std::string dir = program.CurrentDir.str();
    Shell();
    EXPECT_EQ(program.MenuState, Menu::kDirectories);
    EXPECT_EQ(program.ListView.LineCount, 0);
    EXPECT_FALSE(program.ListChanged);
    ASSERT_FALSE(console.notices.empty());
    EXPECT_EQ(console.notices.back(), "ABORTING! Cannot load " + dir + "\\FILES.BBS again....");
    EXPECT_EQ(program.screen().WindowTop(), 7);
    // Nothing was written over what the shell left.
    if (lines_left == 0) {
      EXPECT_FALSE(board.Exists("a"));
    } else {
      EXPECT_EQ(board.ReadLines("a/FILES.BBS").size(), lines_left);
    }
    // The cases share one console and program, so old notices must go, or the next case could pass
    // on this one's message.
    console.notices.clear();
    ReleaseLineStore(program);
    // Puts back the directory and the short list that the script removed or overgrew; the next
    // Open needs both.
    SetUp();
  }
}

TEST_F(ShellTest, TheDriverGoesBackToTheDirectoryMenuWhenTheListIsGone) {
  std::string many;
  for (int i = 0; i < 600; ++i) many += "printf 'zz line\\r\\n' >> a/FILES.BBS\n";
  const ScopedEnv comspec("COMSPEC", Script("comspec.sh", ": > a/FILES.BBS\n" + many));
  console.Key(13);               // open the directory
  console.Extended(scan::kIns);  // a change, saved before the shell
  console.Key('d');
  console.Key('q');  // on the directory menu again: quit
  std::string row5_at_last_key;
  // Overwritten at every key read, so after the run it holds row 5 as it stood for the final "q",
  // proving that the directory menu was showing by then.
  console.OnKeyRead([&] { row5_at_last_key = console.Text(5, 1, 18); });
  EXPECT_EQ(RunQuaylot(program), 0);
  EXPECT_EQ(row5_at_last_key, "ACTIVE Directories");
  EXPECT_EQ(console.Suspends(), 1);
  // The list the shell left was neither cut nor written over.
  EXPECT_EQ(board.ReadLines("a/FILES.BBS").size(), 600u);
  EXPECT_EQ(board.ReadLines("a/FILES.BBS")[0], "zz line");
  EXPECT_EQ(console.notices.back(), "ABORTING! Cannot load " + board.DirText("a") + "\\FILES.BBS again....");
}

}  // namespace
}  // namespace quaylot
