// SPDX-License-Identifier: MIT
// The real quaylot in tmux while long work runs: on a board whose Find walk takes
// seconds, the status text and the moving highlight reach the screen during the walk,
// not only when it is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "support/demo_board.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

// Each list is 8 MiB of one line (sparse, so nothing is written to disk), and the walk
// reads them all: about a second and a half on a fast machine, more on a loaded one.
constexpr int kDirectories = 300;
constexpr std::uintmax_t kListBytes = 8u << 20;

class LongWorkE2E : public ::testing::Test {
 protected:
  void SetUp() override { MakeBoard(kDirectories, kListBytes); }

  // The board with `directories` lists of `list_bytes` to walk; called again with more,
  // it makes the walk longer.
  void MakeBoard(int directories, std::uintmax_t list_bytes) {
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (int d = 1; d <= directories; ++d) {
      const std::string name = "D" + std::to_string(d);
      config += "SYSDIR X:\\" + name + "\r\n";
      board.Write(name + "/FILES.BBS", "");
      std::filesystem::resize_file(board.Path(name + "/FILES.BBS"), list_bytes);
    }
    config += "SALEDIR X:\\SALE\r\n";
    board.Write("SALE/FILES.BBS", "nothing for sale\r\n");
    board.Write("QLT.DAT", config);
  }

  Tmux::Options Options() const {
    Tmux::Options options;
    options.cwd = board.Path();
    options.env = {{"QUAYLOT_DRIVE_X", board.Path()}, {"XDG_CONFIG_HOME", board.Path("config")}};
    options.unset_env = {"QUAYLOT", "COMSPEC"};
    return options;
  }

  // A row of a screen captured with colours, as text.
  static std::string RowText(const std::vector<std::vector<TmuxCell>>& cells, int row) {
    std::string text;
    for (const TmuxCell& cell : cells[static_cast<std::size_t>(row - 1)]) text += static_cast<char>(cell.ch);
    return text;
  }
  // The directory on the highlighted row, or "".
  static std::string Highlighted(const std::vector<std::vector<TmuxCell>>& cells) {
    const int row = HighlightRow(cells);
    if (row == 0) return "";
    const std::string text = RowText(cells, row);
    return text.substr(0, text.find(' '));
  }

  TempDir board;
};

TEST_F(LongWorkE2E, FindShowsItsStatusAndTheMovingHighlightDuringTheWalk) {
  Tmux tmux(QUAYLOT_BINARY, Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendText("f");
  ASSERT_TRUE(tmux.WaitForText("Search string:")) << tmux.Dump();
  tmux.SendText("qzxjw");
  tmux.SendKeys({"Enter"});

  const std::string status = "Searching for 'QZXJW'....";
  const bool seen = tmux.WaitFor([&](const Tmux::Rows&) {
    const auto cells = tmux.CaptureWithColours();
    const std::string at = Highlighted(cells);
    return RowText(cells, 25).rfind(status, 0) == 0 && at.rfind("X:\\D", 0) == 0 && at != "X:\\D1";
  });
  ASSERT_TRUE(seen) << "the walk never showed its status past the first directory\n" << tmux.Dump();

  // The walk ends on the SALE directory with nothing found.
  EXPECT_TRUE(tmux.WaitForText("No match found!", std::chrono::seconds(60))) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) {
    return rows[24] == std::string(80, ' ') && Highlighted(tmux.CaptureWithColours()) == "X:\\SALE";
  })) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

// A resize during the walk is learnt at once: the notice, then the whole screen again
// with the walk's status, not the few cells that changed on a screen the resize lost.
TEST_F(LongWorkE2E, AResizeDuringTheWalkRepaintsTheWholeScreen) {
  MakeBoard(500, kListBytes);  // a longer walk: two resizes, each waited for, fall inside it
  Tmux tmux(QUAYLOT_BINARY, Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const Tmux::Rows before = tmux.Capture();
  tmux.SendText("f");
  ASSERT_TRUE(tmux.WaitForText("Search string:")) << tmux.Dump();
  tmux.SendText("qzxjw");
  tmux.SendKeys({"Enter"});
  const std::string status = "Searching for 'QZXJW'....";
  ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) { return rows[24].rfind(status, 0) == 0; })) << tmux.Dump();

  tmux.Resize(70, 20);
  EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) {
    return rows.size() == 20 && std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
      return row.find("This one has 70x20.") != std::string::npos;
    });
  }, std::chrono::milliseconds(800))) << "no notice during the walk\n" << tmux.Dump();
  tmux.Resize(80, 25);
  // Rows that only a whole repaint brings back: the top right and the key line.
  EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) {
    return rows.size() == 25 && rows[24].rfind(status, 0) == 0 && rows[0] == before[0] && rows[22] == before[22];
  }, std::chrono::milliseconds(800))) << "no whole screen during the walk\n" << tmux.Dump();

  EXPECT_TRUE(tmux.WaitForText("No match found!", std::chrono::seconds(60))) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

// An area without a list is told on the prompt rows, and the sysop sees it: the notice
// is painted at once and held as long as Find's other notices, also right behind a
// large list and for one area after the other.
TEST(FindNoticeE2E, EveryAreaWithoutAListIsSeen) {
  TempDir board;
  board.Write("BIG/FILES.BBS", "");
  std::filesystem::resize_file(board.Path("BIG/FILES.BBS"), 64u << 20);
  std::string config = "LISTFILE FILES.BBS\r\nSYSDIR X:\\BIG\r\n";
  for (int n = 1; n <= 3; ++n) {
    board.MakeDir("N" + std::to_string(n));
    config += "SYSDIR X:\\N" + std::to_string(n) + "\r\n";
  }
  board.Write("SALE/FILES.BBS", "nothing for sale\r\n");
  board.Write("QLT.DAT", config + "SALEDIR X:\\SALE\r\n");
  Tmux::Options options;
  options.cwd = board.Path();
  options.env = {{"QUAYLOT_DRIVE_X", board.Path()}, {"XDG_CONFIG_HOME", board.Path("config")}};
  options.unset_env = {"QUAYLOT", "COMSPEC"};
  Tmux tmux(QUAYLOT_BINARY, options);
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendText("f");
  ASSERT_TRUE(tmux.WaitForText("Search string:")) << tmux.Dump();
  tmux.SendText("qzxjw");
  tmux.SendKeys({"Enter"});
  for (int n = 1; n <= 3; ++n) {
    const std::string notice = "X:\\N" + std::to_string(n) + "\\FILES.BBS not found, continuing....";
    EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) { return rows[24].rfind(notice, 0) == 0; }))
        << notice << " was never seen\n" << tmux.Dump();
  }
  EXPECT_TRUE(tmux.WaitForText("No match found!")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

}  // namespace
}  // namespace quaylot::testing
