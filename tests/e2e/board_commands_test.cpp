// SPDX-License-Identifier: MIT
// The board as a whole through the real quaylot: `check` and `import` on the sample
// board from the command line, and N on the file menu in tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = CommandOutcome;

// The program run on the sample board with stdout and stderr in files (no terminal),
// or stdout to `stdout_file`.
Outcome RunQuaylot(const DemoBoard& board, const std::string& arguments, const std::string& stdout_file = "") {
  return RunShellCommand("cd " + ShellQuote(board.Path()) + " && QUAYLOT_DRIVE_C=" + ShellQuote(board.Path("c")) +
                             " XDG_CONFIG_HOME=" + ShellQuote(board.Path("config")) + " QUAYLOT= " + QUAYLOT_BINARY +
                             " " + arguments,
                         stdout_file);
}

// Every file of the board with its size, time and bytes.
std::map<std::string, std::string> Snapshot(const DemoBoard& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.Path())) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    files[entry.path().string()] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                                   (entry.is_regular_file() ? ReadFileBytes(entry.path()) : std::string("dir"));
  }
  return files;
}

TEST(BoardCommandsE2E, CheckReportsTheSampleBoardAndChangesNothing) {
  DemoBoard board;
  const auto before = Snapshot(board);
  const Outcome run = RunQuaylot(board, "check");
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(run.err, "");  // no progress where stderr is no terminal
  for (const char* line : {
           "C:\\BBS\\UTILS: missing: VIRSCAN.ZIP: listed on line 12, not on disk\n",
           "C:\\BBS\\GAMES: case: tetris.zip: differs from TETRIS.ZIP only in letter case; a DOS caller reaches only one "
           "of them\n",
           "C:\\BBS\\TEXTS: empty: NOTES.TXT: zero bytes\n",
           "C:\\BBS\\NEWUP: unlisted: DOOMSDAY.ZIP: not in the list (450 bytes, 03/02/1994)\n",
           "C:\\BBS\\NEWUP: duplicate: QMODEM.ZIP: same content as C:\\BBS\\UTILS\\QMODEM45.ZIP\n",
           "11 findings in 5 areas: 1 missing, 6 unlisted, 1 duplicate, 1 empty, 1 case, 1 list\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
  EXPECT_EQ(Snapshot(board), before);
}

TEST(BoardCommandsE2E, CheckInJsonForOneAreaAndItsExitCodes) {
  DemoBoard board;
  Outcome run = RunQuaylot(board, "check --json C:\\\\BBS\\\\TEXTS");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.rfind("{\"schema\":1,\"area\":\"C:\\\\BBS\\\\TEXTS\",\"kind\":\"empty\",\"name\":\"NOTES.TXT\",\"size\":0,"
                          "\"date\":\"",
                          0),
            0u)
      << run.out;
  EXPECT_TRUE(run.out.ends_with(",\"detail\":\"zero bytes\"}\n")) << run.out;
  // Options by any unambiguous prefix, and "--" before an area: getopt's rules.
  EXPECT_EQ(RunQuaylot(board, "check --js -- texts").out, run.out);
  // An area is named by its whole directory or its last part, in any letter case.
  run = RunQuaylot(board, "check sale");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "nothing found in 1 area\n");
  for (const char* arguments : {"check nowhere", "check --jsn", "check -- --json", "check --older-than", "check --older-than=-1",
                                "check --older-than 3x", "import --force newup", "import --d newup", "prune", "prune --dry-run",
                                "export utils", "export --descript-ion"}) {
    run = RunQuaylot(board, arguments);
    EXPECT_EQ(run.code, 2) << arguments;
    EXPECT_NE(run.err, "") << arguments;
  }
  // A command's own -h or --help shows its usage, whatever else is given.
  for (const auto& [arguments, usage] : std::vector<std::pair<std::string, std::string>>{
           {"check --help", "quaylot check [--json] [--older-than DAYS] [AREA...]"},
           {"import -h newup", "quaylot import [--dry-run] [--names-only] [--from-descript-ion] [--date] [--quiet] [--log "
                               "FILE] [AREA...]"},
           {"prune --help", "quaylot prune --missing [--dry-run] [--quiet] [AREA...]"},
           {"export -h", "quaylot export --descript-ion AREA..."}}) {
    run = RunQuaylot(board, arguments);
    EXPECT_EQ(run.code, 0) << arguments;
    EXPECT_EQ(run.out, "usage: " + usage + "\nSee 'quaylot --help' and quaylot(1) for more.\n") << arguments;
    EXPECT_EQ(run.err, "") << arguments;
  }
  fs::remove(board.Path("QLT.DAT"));
  run = RunQuaylot(board, "check");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("QLT.DAT not found\nLooked for it as:\n  QLT.DAT in the current directory\n"),
            std::string::npos)
      << run.err;
}

// A board set up afresh: the SALE directory empty and without a list, as nothing has
// been sold yet. A cron job's `quaylot check || mail ...` must stay quiet.
TEST(BoardCommandsE2E, CheckOnAFreshSaleDirectoryFindsNothing) {
  DemoBoard board;
  fs::remove_all(board.Path("c/bbs/sale"));
  fs::create_directory(board.Path("c/bbs/sale"));
  const Outcome run = RunQuaylot(board, "check sale");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, "nothing found in 1 area\n");
  EXPECT_FALSE(fs::exists(board.Path("c/bbs/sale/FILES.BBS")));
}

TEST(BoardCommandsE2E, OutputThatCannotBeWrittenIsAnError) {
  DemoBoard board;
  // Each of these prints less than a buffer: only the flush at the end meets the full disk.
  const std::vector<std::pair<std::string, int>> cases = {
      {"check", 2}, {"check sale", 2}, {"check --json utils", 2}, {"import --dry-run newup", 1},
      {"--help", 1}, {"--version", 1}};
  for (const auto& [arguments, code] : cases) {
    const Outcome run = RunQuaylot(board, arguments, "/dev/full");
    EXPECT_EQ(run.code, code) << arguments;
    EXPECT_EQ(run.err, "quaylot: cannot write the output: No space left on device\n") << arguments;
  }
}

TEST(BoardCommandsE2E, ImportAddsTheUploadsWithTheirDescriptions) {
  DemoBoard board;
  const auto before = Snapshot(board);
  Outcome run = RunQuaylot(board, "import --dry-run newup");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("C:\\BBS\\NEWUP: would add: DOOMSDAY.ZIP: 7 lines from FILE_ID.DIZ\n"
                         "    DOOMSDAY.ZIP DOOMSDAY v2.1 - the BBS door game of the end\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Snapshot(board), before);

  run = RunQuaylot(board, "import newup");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("C:\\BBS\\NEWUP: 4 files added, 2 with a description, 1 with the content of a file in "
                         "another area\n"),
            std::string::npos)
      << run.out;
  const std::vector<std::string> lines = ReadCrLfLines(board.Path("c/bbs/newup/FILES.BBS"));
  ASSERT_EQ(lines.size(), 2u + 7 + 1 + 1 + 2);  // the header's two lines, then the new ones
  EXPECT_EQ(lines[2].substr(0, 27), "DOOMSDAY.ZIP DOOMSDAY v2.1 ");
  EXPECT_EQ(lines[11].substr(0, 36), "X00V203.ZIP  X00 v2.03 FOSSIL driver");
  // Everything is listed now.
  EXPECT_EQ(RunQuaylot(board, "check newup").out, "nothing found in 1 area\n");
}

TEST(BoardCommandsE2E, NOnTheFileMenuAddsTheUploads) {
  DemoBoard board;
  Tmux tmux(QUAYLOT_BINARY, board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("4 files here are not in the list: N adds them")) << tmux.Dump();
  // The word stays until the first key.
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].find("not in the list") == std::string::npos; }))
      << tmux.Dump();
  // The archive reader is loaded when N first reads an archive, not before.
  const int pid = QuaylotPid(tmux);
  ASSERT_GT(pid, 0);
  const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  EXPECT_EQ(ReadFileBytes(maps).find("libarchive"), std::string::npos);
  tmux.SendKeys({"n"});
  ASSERT_TRUE(tmux.WaitForText("Added 4 files at the end of the list, 2 with a description.")) << tmux.Dump();
  EXPECT_NE(ReadFileBytes(maps).find("libarchive.so.13"), std::string::npos);
  Tmux::Rows rows = tmux.Capture();
  EXPECT_EQ(rows[24].substr(0, 35), "1 duplicates a file in another area");
  EXPECT_EQ(rows[8].substr(0, 59), "DOOMSDAY.ZIP DOOMSDAY v2.1 - the BBS door game of the end  ");
  EXPECT_EQ(tmux.CaptureCp437()[9].substr(0, 20), "             | \xc4\xc4\xc4\xc4\xc4");
  // Only in memory until Esc saves the list as usual.
  EXPECT_EQ(ReadCrLfLines(board.Path("c/bbs/newup/FILES.BBS")).size(), 2u);
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_EQ(ReadCrLfLines(board.Path("c/bbs/newup/FILES.BBS")).size(), 13u);
  // Opened again, the directory has nothing unlisted to tell of.
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("X00V203.ZIP")) << tmux.Dump();
  EXPECT_EQ(tmux.Capture()[24].find("not in the list"), std::string::npos);
  tmux.SendKeys({"n"});
  ASSERT_TRUE(tmux.WaitForText("Every file here is in the list.")) << tmux.Dump();
}

}  // namespace
}  // namespace quaylot::testing
