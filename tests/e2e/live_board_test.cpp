// SPDX-License-Identifier: MIT
// The real quaylot on a live board, in tmux: a second Quaylot and a shell write the same
// lists, and a copy is killed halfway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/other_file_system.h"
#include "support/tmux.h"
#include "text/text.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;

// UTILS gets BIG.BIN, `gib` GiB and sparse (made at once, and still that much for a copy
// to write), listed last.
::testing::AssertionResult AddBigFileToUtils(const DemoBoard& board, int gib) {
  const int fd = open(board.Path("c/bbs/utils/BIG.BIN").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, off_t{gib} << 30) != 0) return ::testing::AssertionFailure() << "no sparse file";
  close(fd);
  std::FILE* out = std::fopen(board.Path("c/bbs/utils/FILES.BBS").c_str(), "ab");
  if (out == nullptr) return ::testing::AssertionFailure() << "no list";
  std::fputs(("BIG.BIN      " + std::to_string(gib) + " GiB\r\n").c_str(), out);
  std::fclose(out);
  return ::testing::AssertionSuccess();
}

// On the file menu: Sell of the last line (BIG.BIN), confirmed, and `signal_number` sent
// once its copy shows; then the end of the program.
::testing::AssertionResult SignalDuringTheSellOfTheLastLine(Tmux& tmux, int signal_number) {
  tmux.SendKeys({"End", "s"});
  if (!tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].find("Sell BIG.BIN") != std::string::npos; }))
    return ::testing::AssertionFailure() << "no Sell question\n" << tmux.Dump();
  tmux.SendKeys({"y"});
  if (!tmux.WaitForText("Copying BIG.BIN")) return ::testing::AssertionFailure() << "no copy\n" << tmux.Dump();
  const int pid = QuaylotPid(tmux);
  if (pid <= 0 || kill(pid, signal_number) != 0) return ::testing::AssertionFailure() << "no quaylot to signal";
  if (!tmux.WaitForExit().has_value()) return ::testing::AssertionFailure() << "did not end\n" << tmux.Dump();
  return ::testing::AssertionSuccess();
}

Tmux::Options OptionsFor(const DemoBoard& board) {
  Tmux::Options options = board.Options();
  options.env.emplace_back("XDG_STATE_HOME", board.Path("state"));
  return options;
}

bool OnFileMenu(const Tmux& tmux) { return tmux.WaitForText("ListFile Name:"); }

// One Quaylot has the SALE list open with a change while a second sells into SALE: when
// the first leaves, the SALE list has both.
TEST(LiveBoardE2E, TwoQuaylotsWriteTheSaleListAndNeitherLosesALine) {
  DemoBoard board;
  const std::string sale = board.Path("c/bbs/sale/FILES.BBS");
  const std::vector<std::string> before = ReadTrimmedLines(sale);
  ASSERT_EQ(before.size(), 2u);

  Tmux first(QUAYLOT_BINARY, OptionsFor(board));
  ASSERT_TRUE(first.WaitForText("ACTIVE Directories")) << first.Dump();
  first.SendKeys({"Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(OnFileMenu(first)) << first.Dump();
  first.SendKeys({"DC"});  // the header line goes
  ASSERT_TRUE(first.WaitFor([](const Tmux::Rows& rows) { return rows[6].rfind("OLDSCAN.ZIP", 0) == 0; }))
      << first.Dump();

  Tmux second(QUAYLOT_BINARY, OptionsFor(board));
  ASSERT_TRUE(second.WaitForText("ACTIVE Directories")) << second.Dump();
  second.SendKeys({"Enter"});
  ASSERT_TRUE(OnFileMenu(second)) << second.Dump();
  second.SendKeys({"Down", "Down", "Down", "s"});
  ASSERT_TRUE(second.WaitFor([](const Tmux::Rows& rows) { return rows[24].find("Sell PKZ204G.EXE") != std::string::npos; }))
      << second.Dump();
  second.SendKeys({"y"});
  ASSERT_TRUE(second.WaitFor([](const Tmux::Rows& rows) { return rows[9].rfind("--- ", 0) == 0; })) << second.Dump();
  ASSERT_EQ(ReadTrimmedLines(sale).size(), 3u);

  first.SendKeys({"Escape"});
  ASSERT_TRUE(first.WaitForText("ACTIVE Directories")) << first.Dump();
  const std::vector<std::string> after = ReadTrimmedLines(sale);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[1]);
  EXPECT_EQ(after[1].substr(0, 12), "PKZ204G.EXE ");
  EXPECT_TRUE(fs::exists(board.Path("c/bbs/sale/PKZ204G.EXE")));
  first.SendKeys({"q"});
  EXPECT_EQ(first.WaitForExit(), 0);
  second.SendKeys({"Escape"});
  ASSERT_TRUE(second.WaitForText("ACTIVE Directories")) << second.Dump();
  second.SendKeys({"q"});
  EXPECT_EQ(second.WaitForExit(), 0);
}

// The hang-up save of an instance whose connection dropped keeps a line that an upload
// processor appended meanwhile.
TEST(LiveBoardE2E, TheHangUpSaveKeepsALineAppendedMeanwhile) {
  DemoBoard board;
  const std::string utils = board.Path("c/bbs/utils/FILES.BBS");
  const std::vector<std::string> before = ReadTrimmedLines(utils);
  Tmux tmux(QUAYLOT_BINARY, OptionsFor(board));
  ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));
  ASSERT_EQ(std::system(("printf 'NEW.ZIP      uploaded\\r\\n' >> " + ShellQuote(utils)).c_str()), 0);
  const int pid = QuaylotPid(tmux);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Dump();

  std::vector<std::string> expected(before.begin() + 1, before.end());
  expected.push_back("NEW.ZIP      uploaded");
  EXPECT_EQ(ReadTrimmedLines(utils), expected);
}

// Another program changes the line that the open list removed: the next save clashes.
void ChangeTheFirstLineOfUtils(const DemoBoard& board) {
  const std::string path = board.Path("c/bbs/utils/FILES.BBS");
  std::string text = ReadFileBytes(path);
  text.insert(0, " Updated by the upload processor:");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

std::vector<fs::path> RescueFilesOf(const DemoBoard& board) {
  std::vector<fs::path> found;
  if (fs::exists(board.Path("state/quaylot"))) {
    for (const auto& entry : fs::directory_iterator(board.Path("state/quaylot"))) {
      // The journal of changes lives beside the rescue files.
      if (entry.path().filename() != "journal") found.push_back(entry.path());
    }
  }
  return found;
}

// What the pane showed after the program ended, its rows joined (a long path wraps).
std::string ShownText(const Tmux& tmux) {
  std::string text;
  for (const std::string& row : tmux.History()) text += TrimTrailingBlanks(row);
  return text;
}

// The save of a list whose line was changed elsewhere too puts the list in a rescue
// file: its path stays on the prompt rows over the directory menu until a key, which
// then does its own work, and it is printed under the exit banner.
TEST(LiveBoardE2E, TheRescueFileIsNamedUntilTheNextKeyAndAfterTheEnd) {
  DemoBoard board;
  Tmux tmux(QUAYLOT_BINARY, OptionsFor(board));
  ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));
  ChangeTheFirstLineOfUtils(board);
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const std::vector<fs::path> rescued = RescueFilesOf(board);
  ASSERT_EQ(rescued.size(), 1u);
  const Tmux::Rows shown = tmux.Capture();
  EXPECT_EQ(TrimTrailingBlanks(shown[23]), "ABORTING! The list file was changed elsewhere too; yours went to:") << tmux.Dump();
  const std::string path = rescued[0].string();
  EXPECT_EQ(TrimTrailingBlanks(shown[24]), path.size() <= 77 ? path : "..." + path.substr(path.size() - 74)) << tmux.Dump();

  tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return TrimTrailingBlanks(rows[23]).empty() && TrimTrailingBlanks(rows[24]).empty(); }))
      << tmux.Dump();
  tmux.SendKeys({"q"});
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
  const std::string after = ShownText(tmux);
  const std::size_t banner = after.find("**Thank You** For Using QUAYLOT!");
  ASSERT_NE(banner, std::string::npos) << after;
  EXPECT_NE(after.find("The list C:\\BBS\\UTILS\\FILES.BBS was not saved there; it went to " + path, banner),
            std::string::npos)
      << after;
}

// A termination that finds the same clash: nobody is left to press a key, and the path
// is printed once the terminal is given back.
TEST(LiveBoardE2E, TheRescueFileOfAnEndSignalIsPrintedOnTheTerminal) {
  DemoBoard board;
  Tmux tmux(QUAYLOT_BINARY, OptionsFor(board));
  ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));
  ChangeTheFirstLineOfUtils(board);
  const int pid = QuaylotPid(tmux);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Dump();
  const std::vector<fs::path> rescued = RescueFilesOf(board);
  ASSERT_EQ(rescued.size(), 1u);
  EXPECT_NE(ShownText(tmux).find("quaylot: The list C:\\BBS\\UTILS\\FILES.BBS was not saved there; it went to " +
                                 rescued[0].string()),
            std::string::npos)
      << ShownText(tmux);
}

// kill -9 halfway through the copy of a Sell across file systems: the source is whole,
// and nothing is under the copy's name in SALE; no temporary file is left once SALE is
// opened again.
TEST(LiveBoardE2E, ACopyKilledHalfwayLeavesNoCutFile) {
  DemoBoard board;
  OtherFileSystem other;
  if (!other.ok()) GTEST_SKIP() << other.why_not();
  other.Take(board.Path("c/bbs/utils"));
  const std::string big = board.Path("c/bbs/utils/BIG.BIN");
  ASSERT_TRUE(AddBigFileToUtils(board, 1));
  const std::string list = board.Path("c/bbs/utils/FILES.BBS");
  const auto lines = ReadCrLfLines(list);

  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "hidden names" : "unnamed files");
    Tmux::Options options = OptionsFor(board);
    if (named) options.env.emplace_back("QUAYLOT_NO_TMPFILE", "1");
    Tmux tmux(QUAYLOT_BINARY, options);
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(OnFileMenu(tmux)) << tmux.Dump();
    ASSERT_TRUE(SignalDuringTheSellOfTheLastLine(tmux, SIGKILL));

    EXPECT_EQ(fs::file_size(big), std::uintmax_t{1} << 30);
    EXPECT_FALSE(fs::exists(board.Path("c/bbs/sale/BIG.BIN")));
    EXPECT_EQ(ReadCrLfLines(list), lines);
    int hidden = 0;
    for (const auto& entry : fs::directory_iterator(board.Path("c/bbs/sale"))) {
      hidden += entry.path().filename().string().rfind(".quaylot-", 0) == 0;
    }
    EXPECT_EQ(hidden, named ? 1 : 0) << "only a hidden file, and only where there is no unnamed one";

    // Opening SALE removes what the killed copy left.
    Tmux again(QUAYLOT_BINARY, OptionsFor(board));
    ASSERT_TRUE(again.WaitForText("ACTIVE Directories")) << again.Dump();
    again.SendKeys({"End", "Enter"});
    ASSERT_TRUE(OnFileMenu(again)) << again.Dump();
    for (const auto& entry : fs::directory_iterator(board.Path("c/bbs/sale"))) {
      EXPECT_NE(entry.path().filename().string().rfind(".quaylot-", 0), 0u) << entry.path();
    }
    again.SendKeys({"Escape"});
    ASSERT_TRUE(again.WaitForText("ACTIVE Directories")) << again.Dump();
    again.SendKeys({"q"});
    EXPECT_EQ(again.WaitForExit(), 0);
  }
}

// SIGTERM (a shutdown) or SIGHUP halfway through a long Sell across file systems gives
// the copy up at once: the changed list is saved and the program ends, instead of first
// finishing a copy that may outlast the shutdown's grace period. The source and both
// lists are as before the Sell, less the line removed earlier; nothing is under the
// copy's name.
TEST(LiveBoardE2E, AnEndSignalDuringALongCopyGivesItUpAndSaves) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    DemoBoard board;
    OtherFileSystem other;
    if (!other.ok()) GTEST_SKIP() << other.why_not();
    other.Take(board.Path("c/bbs/utils"));
    const std::string big = board.Path("c/bbs/utils/BIG.BIN");
    ASSERT_TRUE(AddBigFileToUtils(board, 4));  // more than a copy can do before the signal
    const std::string list = board.Path("c/bbs/utils/FILES.BBS");
    const std::vector<std::string> before = ReadTrimmedLines(list);
    const std::vector<std::string> sale = ReadCrLfLines(board.Path("c/bbs/sale/FILES.BBS"));
    Tmux tmux(QUAYLOT_BINARY, OptionsFor(board));
    ASSERT_TRUE(OpenUtilsAndRemoveTheFirstLine(tmux));
    ASSERT_TRUE(SignalDuringTheSellOfTheLastLine(tmux, signal_number));

    ASSERT_TRUE(fs::exists(big)) << "the Sell went on to its end";
    EXPECT_EQ(fs::file_size(big), std::uintmax_t{4} << 30);
    EXPECT_FALSE(fs::exists(board.Path("c/bbs/sale/BIG.BIN")));
    EXPECT_EQ(ReadCrLfLines(board.Path("c/bbs/sale/FILES.BBS")), sale);
    EXPECT_EQ(ReadTrimmedLines(list), std::vector<std::string>(before.begin() + 1, before.end()));
  }
}

}  // namespace
}  // namespace quaylot::testing
