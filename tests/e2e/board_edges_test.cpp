// SPDX-License-Identifier: MIT
// The real quaylot in tmux on boards of its own (drive C: mapped to a temporary
// directory) at their edges: the directory menu after QLT.DAT lost or gained
// directories while a directory was open, directory texts of the full 40 characters,
// and files too big for the size field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_board.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

namespace fs = std::filesystem;

// "C:\" and 37 characters: the longest directory text QLT.DAT may name.
const std::string kLongDir = "LONG\\ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

class BoardEdgesE2E : public ::testing::Test {
 protected:
  // Area NN is C:\ANN with a list of one entry, DNN.ZIP.
  static std::string Area(int n) {
    char name[8];
    std::snprintf(name, sizeof name, "A%02d", n);
    return name;
  }

  void SetUp() override {
    ASSERT_EQ(kLongDir.size() + 3, 40u);
    for (int n = 1; n <= 20; ++n) board.Write(Area(n) + "/FILES.BBS", "D" + Area(n).substr(1) + ".ZIP     area\r\n");
    board.MakeDir("SALE");
  }

  void WriteConfig(const std::vector<std::string>& dirs, const std::string& list_name = "FILES.BBS") const {
    std::string config = "LISTFILE " + list_name + "\r\n";
    for (const std::string& dir : dirs) config += "SYSDIR C:\\" + dir + "\r\n";
    config += "SALEDIR C:\\SALE\r\n";
    board.Write("QLT.DAT", config);
  }
  void WriteAreas(int count) const {
    std::vector<std::string> dirs;
    for (int n = 1; n <= count; ++n) dirs.push_back(Area(n));
    WriteConfig(dirs);
  }

  Tmux::Options Options() const {
    Tmux::Options options;
    options.cwd = board.Path();
    options.env = {{"QUAYLOT_DRIVE_C", board.Path()}};
    options.unset_env = {"QUAYLOT", "COMSPEC"};
    return options;
  }

  static std::string Text(const Tmux::Rows& rows, int row, int column, int width) {
    return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1),
                                                          static_cast<std::size_t>(width));
  }
  // Enter on the highlighted directory; the ACTIVE Directory the file screen names
  // (a directory text holds no blank).
  static std::string Open(Tmux& tmux) {
    tmux.SendKeys({"Enter"});
    if (!tmux.WaitForText("ListFile Name:")) return "(no file screen)";
    const std::string field = Text(tmux.CaptureCp437(), 3, 20, 55);
    return field.substr(0, field.find(' '));
  }
  // A directory as the file screen shows it: up to 36 characters, a longer one cut
  // with a final "~" before the panel's labels.
  static std::string Shown(const std::string& dir) { return dir.size() <= 36 ? dir : dir.substr(0, 35) + "~"; }
  static bool Back(Tmux& tmux) {
    tmux.SendKeys({"Escape"});
    return tmux.WaitForText("ACTIVE Directories");
  }

  // Starts on a QLT.DAT of `before` areas, opens area `n`, rewrites QLT.DAT with `after`
  // areas and goes back to the directory menu.
  void OpenAndChange(int before, int n, int after) {
    WriteAreas(before);
    running = std::make_unique<Tmux>(QUAYLOT_BINARY, Options());
    ASSERT_TRUE(running->WaitForText("ACTIVE Directories")) << running->Dump();
    for (int i = 1; i < n; ++i) running->SendKeys({"Down"});
    ASSERT_TRUE(WaitForHighlight(*running, 6 + std::min(n, 15))) << running->Dump();
    ASSERT_EQ(Open(*running), "C:\\" + Area(n)) << running->Dump();
    WriteAreas(after);
    ASSERT_TRUE(Back(*running)) << running->Dump();
  }

  TempDir board;
  std::unique_ptr<Tmux> running;  // the program OpenAndChange started
};

TEST_F(BoardEdgesE2E, FewerDirectoriesOnTheWayBackKeepTheHighlightOnOne) {
  ASSERT_NO_FATAL_FAILURE(OpenAndChange(20, 18, 2));
  Tmux& tmux = *running;
  // The list is the new one, and the highlight stands on its last line.
  ASSERT_TRUE(WaitForHighlight(tmux, 9)) << tmux.Dump();
  const Tmux::Rows rows = tmux.CaptureCp437();
  EXPECT_EQ(Text(rows, 7, 1, 7), "C:\\A01 ");
  EXPECT_EQ(Text(rows, 8, 1, 7), "C:\\A02 ");
  EXPECT_EQ(Text(rows, 9, 1, 8), "C:\\SALE ");
  for (int row = 10; row <= 21; ++row) EXPECT_EQ(Text(rows, row, 1, 40), std::string(40, ' ')) << row;
  // Enter opens what is highlighted, a configured directory.
  EXPECT_EQ(Open(tmux), "C:\\SALE") << tmux.Dump();
  ASSERT_TRUE(Back(tmux)) << tmux.Dump();
  tmux.SendKeys({"Up"});
  EXPECT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(BoardEdgesE2E, MoreDirectoriesOnTheWayBackFillTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenAndChange(2, 2, 20));
  Tmux& tmux = *running;
  ASSERT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
  const Tmux::Rows rows = tmux.CaptureCp437();
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(Text(rows, 6 + n, 1, 7), "C:\\" + Area(n) + " ") << n;
  // A whole page: PgDn goes 14 lines down, and on past the old three-line end.
  tmux.SendKeys({"PageDown"});
  EXPECT_TRUE(WaitForHighlight(tmux, 21)) << tmux.Dump();
  EXPECT_EQ(Text(tmux.CaptureCp437(), 21, 1, 7), "C:\\A16 ") << tmux.Dump();
  tmux.SendKeys({"End"});
  EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& now) { return Text(now, 21, 1, 8) == "C:\\SALE "; })) << tmux.Dump();
  EXPECT_EQ(Open(tmux), "C:\\SALE") << tmux.Dump();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(BoardEdgesE2E, AFortyCharacterDirectoryOpensItself) {
  // A list file name of this run's own, so that a stray one in / is known as ours.
  const std::string list_name = "Q" + std::to_string(getpid() % 10000000) + ".BBS";
  const fs::path stray = fs::path("/") / list_name;
  board.Write(kLongDir.substr(0, 4) + "/" + kLongDir.substr(5) + "/" + list_name, "LONGFILE.ZIP  in the long area\r\n");
  board.Write("A01/" + list_name, "D01.ZIP      area\r\n");
  WriteConfig({"A01", kLongDir}, list_name);

  Tmux tmux(QUAYLOT_BINARY, Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  // First in the run, and after another directory was open.
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
  EXPECT_EQ(Open(tmux), Shown("C:\\" + kLongDir)) << tmux.Dump();
  EXPECT_EQ(Text(tmux.CaptureCp437(), 7, 1, 12), "LONGFILE.ZIP") << tmux.Dump();
  ASSERT_TRUE(Back(tmux)) << tmux.Dump();
  tmux.SendKeys({"Up"});
  ASSERT_TRUE(WaitForHighlight(tmux, 7)) << tmux.Dump();
  EXPECT_EQ(Open(tmux), "C:\\A01") << tmux.Dump();
  ASSERT_TRUE(Back(tmux)) << tmux.Dump();
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
  EXPECT_EQ(Open(tmux), Shown("C:\\" + kLongDir)) << tmux.Dump();
  EXPECT_EQ(Text(tmux.CaptureCp437(), 7, 1, 12), "LONGFILE.ZIP") << tmux.Dump();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);

  std::error_code error;
  EXPECT_FALSE(fs::exists(stray, error)) << "a list file was made in the root directory";
  fs::remove(stray, error);
}

TEST_F(BoardEdgesE2E, SizesBeyondTheFieldShowInUnitsAndLeaveNoDigitsBehind) {
  // Sparse files: they take no room on the disk. GONE.ZIP is not there at all.
  const std::pair<const char*, std::uintmax_t> files[] = {
      {"TWENTY.DAT", 20'000'000'000}, {"EDGE.DAT", 99'999'999'999}, {"TENTHS.DAT", 100'000'000'000},
      {"HUNDRED.DAT", 100ull << 30}};
  std::string list = "TWENTY.DAT   big\r\nGONE.ZIP     not on the disk\r\n";
  for (const auto& [name, size] : files) {
    board.Write(std::string("BIG/") + name, "");
    fs::resize_file(board.Path(std::string("BIG/") + name), size);
    if (name != files[0].first) list += (std::string(name) + "            ").substr(0, 13) + "big\r\n";
  }
  board.Write("BIG/FILES.BBS", list);
  WriteConfig({"BIG"});

  Tmux tmux(QUAYLOT_BINARY, Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  ASSERT_EQ(Open(tmux), "C:\\BIG") << tmux.Dump();
  // Row 4 from column 68 to the panel's end, for each line in turn.
  const char* expected[] = {"20000000000 ", "MISSING     ", "99999999999 ", "93.1 GiB    ", "100.0 GiB   "};
  for (int line = 1; line <= 5; ++line) {
    SCOPED_TRACE(line);
    if (line > 1) tmux.SendKeys({"Down"});
    ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) { return LineCounter(rows) == std::to_string(line); }))
        << tmux.Dump();
    EXPECT_EQ(Text(tmux.CaptureCp437(), 4, 68, 12), expected[line - 1]) << tmux.Dump();
  }
  // The directory size stops at its largest value.
  EXPECT_EQ(Text(tmux.CaptureCp437(), 2, 68, 12), "2147483647  ") << tmux.Dump();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
