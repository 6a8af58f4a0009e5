// SPDX-License-Identifier: MIT
// The real quaylot in a real terminal on the sample board: U takes a Sell back, and a
// kill -9 between the journal's line and the act, or between the act and its done
// mark, leaves a journal that U and quaylot undo read as it is.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UndoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    utils = board.Path("c/bbs/utils/");
    sale = board.Path("c/bbs/sale/");
    journal = board.Path("journal");
    // There from the start, so that strace can watch it by its name.
    close(open(journal.c_str(), O_CREAT | O_WRONLY, 0600));
    utils_before = ReadCrLfLines(utils + "FILES.BBS");
    sale_before = ReadCrLfLines(sale + "FILES.BBS");
    ASSERT_EQ(utils_before[3].substr(0, 12), "PKZ204G.EXE ");
  }
  Tmux::Options Options() const {
    Tmux::Options options = board.Options();
    options.env.emplace_back("QUAYLOT_JOURNAL", journal);
    options.env.emplace_back("XDG_STATE_HOME", board.Path("state"));
    return options;
  }
  // Opens the utilities area and sells PKZ204G.EXE (line 4).
  void Sell(Tmux& tmux) {
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    tmux.SendKeys({"Down", "Down", "Down"});
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "4"; })) << tmux.Dump();
    tmux.SendKeys({"s"});
    ASSERT_TRUE(tmux.WaitForText("Sell PKZ204G.EXE")) << tmux.Dump();
    tmux.SendKeys({"y"});
  }
  // Presses U on the utilities area and answers Y.
  void UndoWithU(Tmux& tmux, const std::string& asked) {
    tmux.SendKeys({"u"});
    ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) { return rows[24].substr(28, asked.size()) == asked; }))
        << tmux.Dump();
    EXPECT_EQ(tmux.Capture()[23].substr(0, 18), "Last change here: ");
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24] == std::string(80, ' '); })) << tmux.Dump();
  }
  // quaylot with `arguments` and no terminal: its exit code and standard output.
  std::pair<int, std::string> Run(const std::string& arguments) const {
    const std::string out = board.Path("out");
    const std::string command = "cd " + ShellQuote(board.Path()) + " && QUAYLOT_DRIVE_C=" + ShellQuote(board.Path("c")) +
                                " XDG_CONFIG_HOME=" + ShellQuote(board.Path("config")) + " QUAYLOT_JOURNAL=" +
                                ShellQuote(journal) + " XDG_STATE_HOME=" + ShellQuote(board.Path("state")) +
                                " QUAYLOT= " + QUAYLOT_BINARY + " " + arguments + " >" + ShellQuote(out) +
                                " 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(board.Path("out"))};
  }
  // The program under strace, killed (SIGKILL) at the `when`th `call` on the journal.
  std::string KilledAt(const std::string& call, int when) const {
    return "strace -f -qq -o /dev/null -P " + ShellQuote(journal) + " -e trace=" + call + " -e inject=" + call +
           ":signal=KILL:when=" + std::to_string(when) + " " + QUAYLOT_BINARY;
  }
  void ExpectBoardAsItWas() {
    EXPECT_TRUE(fs::exists(utils + "PKZ204G.EXE"));
    EXPECT_FALSE(fs::exists(sale + "PKZ204G.EXE"));
    EXPECT_EQ(ReadCrLfLines(sale + "FILES.BBS"), sale_before);
    EXPECT_EQ(ReadCrLfLines(utils + "FILES.BBS")[3].substr(0, 12), "PKZ204G.EXE ");
  }

  DemoBoard board;
  std::string utils, sale, journal;
  std::vector<std::string> utils_before, sale_before;
};

TEST_F(UndoE2E, UTakesTheSellBack) {
  Tmux tmux(QUAYLOT_BINARY, Options());
  Sell(tmux);
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "5"; })) << tmux.Dump();
  ASSERT_TRUE(fs::exists(sale + "PKZ204G.EXE"));
  UndoWithU(tmux, "Undo Sell PKZ204G.EXE ?");
  // Back at once, on disk and on the screen.
  ExpectBoardAsItWas();
  EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[9].substr(0, 12) == "PKZ204G.EXE "; }))
      << tmux.Dump();
  tmux.SendKeys({"u"});
  EXPECT_TRUE(tmux.WaitForText("Nothing here to undo....")) << tmux.Dump();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  const auto [code, listed] = Run("undo --list");
  EXPECT_EQ(code, 0);
  EXPECT_NE(listed.find("Sell PKZ204G.EXE (undone)"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Undo PKZ204G.EXE"), std::string::npos) << listed;
}

TEST_F(UndoE2E, AKillBetweenTheJournalLineAndTheActLeavesAnActCutShort) {
  {
    // The first flush of the journal is the Sell's line; the kill comes before the move.
    Tmux tmux(KilledAt("fdatasync", 1), Options());
    Sell(tmux);
    const auto code = tmux.WaitForExit();
    ASSERT_TRUE(code.has_value()) << tmux.Dump();
    EXPECT_NE(*code, 0);
  }
  ExpectBoardAsItWas();
  const auto [list_code, listed] = Run("undo --list");
  EXPECT_EQ(list_code, 0);
  EXPECT_NE(listed.find("Sell PKZ204G.EXE (cut short)"), std::string::npos) << listed;
  // Nothing of it was made: the undo finds everything as it was and changes nothing.
  const auto [undo_code, undone] = Run("undo");
  EXPECT_EQ(undo_code, 0) << undone;
  EXPECT_NE(undone.find("undone: Sell PKZ204G.EXE"), std::string::npos) << undone;
  ExpectBoardAsItWas();
  EXPECT_NE(Run("undo").second.find("nothing to undo"), std::string::npos);
}

TEST_F(UndoE2E, AKillBetweenTheActAndItsDoneMarkIsUndoneWithU) {
  {
    // The second write to the journal is the done mark: the file is in SALE by then,
    // its line at the end of the SALE list.
    Tmux tmux(KilledAt("write", 2), Options());
    Sell(tmux);
    const auto code = tmux.WaitForExit();
    ASSERT_TRUE(code.has_value()) << tmux.Dump();
    EXPECT_NE(*code, 0);
  }
  ASSERT_TRUE(fs::exists(sale + "PKZ204G.EXE"));
  ASSERT_EQ(ReadCrLfLines(sale + "FILES.BBS").size(), sale_before.size() + 1);
  const std::string text = ReadText(journal);
  EXPECT_EQ(text.find("\"done\""), std::string::npos) << text;
  EXPECT_NE(Run("undo --list").second.find("Sell PKZ204G.EXE (cut short)"), std::string::npos);

  Tmux tmux(QUAYLOT_BINARY, Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  UndoWithU(tmux, "Undo Sell PKZ204G.EXE (cut short) ?");
  ExpectBoardAsItWas();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
