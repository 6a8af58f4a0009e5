// SPDX-License-Identifier: MIT
// The real quaylot in a real terminal (tmux, 80x25) on the sample board: the directory
// screen, its movement keys, quitting with the banner, a fatal configuration, a resize.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

class DirectoryMenuE2E : public ::testing::Test {
 protected:
  Tmux::Options BoardOptions(const std::string& term = "xterm-256color") const { return board.Options(term); }

  // Everything the pane showed, scrolled-off rows included, as one text.
  static std::string AllShown(const Tmux& tmux) {
    std::string all;
    for (const std::string& row : tmux.History()) all += row + "\n";
    return all;
  }

  DemoBoard board;
};

TEST_F(DirectoryMenuE2E, ScreenKeysAndBanner) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen"}) {
    SCOPED_TRACE(term);
    Tmux tmux(QUAYLOT_BINARY, BoardOptions(term));
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    const Tmux::Rows rows = tmux.CaptureCp437();
    EXPECT_EQ(rows[1].substr(0, 20), "List File: FILES.BBS");
    EXPECT_EQ(rows[2].substr(0, 27), "SALE Directory: C:\\BBS\\SALE");
    EXPECT_EQ(rows[6].substr(0, 12), "C:\\BBS\\UTILS");
    EXPECT_EQ(rows[10].substr(0, 11), "C:\\BBS\\SALE");
    EXPECT_EQ(rows[22].substr(0, 23), "Clean  Find  Sort  Quit");
    // The title box: columns 43 to 79, the band's corners, the version line.
    EXPECT_EQ(static_cast<std::uint8_t>(rows[17][42]), 192);
    EXPECT_EQ(static_cast<std::uint8_t>(rows[17][78]), 217);
    EXPECT_EQ(rows[17][79], ' ');
    EXPECT_EQ(rows[18].substr(42, 36), "QUAYLOT File Area Manager     v1.06a");
    const auto cells = tmux.CaptureWithColours();
    EXPECT_EQ(cells[6][0].fg, 0);
    EXPECT_EQ(cells[6][0].bg, 7);
    EXPECT_EQ(cells[7][0].fg, 3);
    EXPECT_EQ(cells[7][0].bg, 0);
    EXPECT_EQ(cells[1][0].fg, 14);
    EXPECT_EQ(cells[0][42].fg, 5);

    tmux.SendKeys({"Down"});
    EXPECT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
    tmux.SendKeys({"End"});
    EXPECT_TRUE(WaitForHighlight(tmux, 11)) << tmux.Dump();
    tmux.SendKeys({"Home"});
    EXPECT_TRUE(WaitForHighlight(tmux, 7)) << tmux.Dump();
    tmux.SendKeys({"PageDown"});  // its scan code is Q: it must not quit
    EXPECT_TRUE(WaitForHighlight(tmux, 11)) << tmux.Dump();
    tmux.SendKeys({"Up", "PageUp"});
    EXPECT_TRUE(WaitForHighlight(tmux, 7)) << tmux.Dump();
    tmux.SendKeys({"x", "F1"});  // nothing
    tmux.SendKeys({"Escape"});
    ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
    const std::string all = AllShown(tmux);
    EXPECT_NE(all.find("QUAYLOT File Area Manager v1.06a"), std::string::npos) << all;
    EXPECT_NE(all.find("**Thank You** For Using QUAYLOT!"), std::string::npos) << all;
  }
}

TEST_F(DirectoryMenuE2E, QQuits) {
  Tmux tmux(QUAYLOT_BINARY, BoardOptions());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

TEST_F(DirectoryMenuE2E, AFatalConfigurationIsReadableAndEndsWithOne) {
  board.dir().Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSALEDIR C:\\\r\n");
  Tmux tmux(QUAYLOT_BINARY, BoardOptions());
  ASSERT_EQ(tmux.WaitForExit(), 1) << tmux.Dump();
  EXPECT_NE(AllShown(tmux).find("ERROR!  Root directory C: cannot be used as SALE directory"), std::string::npos)
      << AllShown(tmux);
}

TEST_F(DirectoryMenuE2E, NoConfigurationFound) {
  Tmux::Options options = BoardOptions();
  options.cwd = board.Path("c");  // no QLT.DAT here, and QUAYLOT is unset
  Tmux tmux(QUAYLOT_BINARY, options);
  ASSERT_EQ(tmux.WaitForExit(), 1) << tmux.Dump();
  EXPECT_NE(AllShown(tmux).find("ERROR!  Quaylot configuration file QLT.DAT not found"), std::string::npos)
      << AllShown(tmux);
}

// A directory whose list cannot be opened says why on the prompt rows, in the colour of
// the other load failures, and the directory menu stays.
TEST_F(DirectoryMenuE2E, ADirectoryThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* name;
    bool map_drive;
    const char* notice;
  };
  for (const Case& c : {Case{"unmapped drive", false,
                             "ABORTING! List not loaded: drive C: is not mapped (set QUAYLOT_DRIVE_C)...."},
                        Case{"missing directory", true, "ABORTING! List not loaded: path not found...."}}) {
    SCOPED_TRACE(c.name);
    DemoBoard fresh;
    std::filesystem::remove_all(fresh.Path("c/bbs/utils"));
    Tmux::Options options = fresh.Options();
    if (!c.map_drive) {
      options.env.clear();
      options.unset_env.push_back("QUAYLOT_DRIVE_C");
    }
    Tmux tmux(QUAYLOT_BINARY, options);
    // The start-up warnings about the same directories come first, and wait for Enter.
    ASSERT_TRUE(tmux.WaitForText("Press Enter to go on")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(c.notice)) << tmux.Dump();
    const Tmux::Rows rows = tmux.CaptureCp437();
    EXPECT_EQ(rows[24].substr(0, std::string(c.notice).size()), c.notice);
    EXPECT_EQ(tmux.CaptureWithColours()[24][0].fg, 12);
    // After its second the notice goes and the directory menu takes keys again.
    EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& shown) { return shown[24] == std::string(80, ' '); }))
        << tmux.Dump();
    EXPECT_EQ(tmux.CaptureCp437()[4].substr(0, 18), "ACTIVE Directories");
    tmux.SendKeys({"Down"});
    EXPECT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
  }
}

// Long values never run over a label or the title box: what fits is shown and a cut
// ends with "~"; the title box stays whole under a highlighted line and after it.
TEST_F(DirectoryMenuE2E, LongValuesStopShortOfTheLabelsAndTheTitleBox) {
  const std::string active = "C:\\BBS\\" + std::string(33, 'A');  // 40 characters
  const std::string sale = "C:\\BBS\\" + std::string(33, 'S');
  board.dir().MakeDir("c/bbs/" + std::string(33, 'a'));
  board.dir().MakeDir("c/bbs/" + std::string(33, 's'));
  // Text after a directory's first blank is shown on the menu, here past column 42.
  const std::string noted = "C:\\BBS\\UTILS" + std::string(30, ' ') + "; THE AREA'S NOTE";
  board.dir().Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR " + active + "\r\nSYSDIR " + noted + "\r\nSYSDIR C:\\BBS\\GAMES\r\nSALEDIR " +
                                   sale + "\r\n");
  Tmux tmux(QUAYLOT_BINARY, BoardOptions());
  ASSERT_TRUE(tmux.WaitForText("Press Enter to go on")) << tmux.Dump();  // the warning about the blank
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const auto title_box = [](const Tmux::Rows& rows) {
    std::string box;
    for (int row = 0; row < 22; ++row) box += rows[static_cast<std::size_t>(row)].substr(42, 37) + "\n";
    return box;
  };
  Tmux::Rows rows = tmux.CaptureCp437();
  const std::string box = title_box(rows);
  EXPECT_EQ(static_cast<std::uint8_t>(rows[17][42]), 192) << box;
  EXPECT_EQ(rows[2].substr(0, 42), "SALE Directory: " + sale.substr(0, 24) + "~ ");
  EXPECT_EQ(rows[7].substr(0, 42), noted.substr(0, 41) + "~");
  for (int row : {8, 9}) {
    tmux.SendKeys({"Down"});  // onto the line with the note, then off it
    ASSERT_TRUE(WaitForHighlight(tmux, row)) << tmux.Dump();
    EXPECT_EQ(title_box(tmux.CaptureCp437()), box) << tmux.Dump();
  }
  tmux.SendKeys({"Home", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  rows = tmux.CaptureCp437();
  EXPECT_EQ(rows[2].substr(0, 66), "ACTIVE Directory:  " + active.substr(0, 35) + "~ File Date:") << tmux.Dump();
  EXPECT_EQ(rows[3].substr(0, 66), "SALE Directory:    " + sale.substr(0, 35) + "~ File Size:") << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

// Something else wrote over the terminal (a background job, wall): Ctrl-L draws the
// whole screen anew, on the directory menu, the file menu and in move mode.
TEST_F(DirectoryMenuE2E, CtrlLDrawsTheScreenAnewAfterAnotherProgramWroteOverIt) {
  Tmux tmux(QUAYLOT_BINARY, BoardOptions());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const auto scribble_then_repaint = [&tmux](const char* where) {
    SCOPED_TRACE(where);
    const Tmux::Rows before = tmux.Capture();
    tmux.WriteToTerminal("\x1b[H\x1b[2JSCRIBBLED OVER");
    ASSERT_TRUE(tmux.WaitForText("SCRIBBLED OVER")) << tmux.Dump();
    tmux.SendKeys({"C-l"});
    EXPECT_TRUE(tmux.WaitFor([&](const Tmux::Rows& rows) { return rows == before; })) << tmux.Dump();
  };
  scribble_then_repaint("directory menu");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  scribble_then_repaint("file menu");
  tmux.SendKeys({"m"});  // the held line blinks
  ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows&) { return tmux.CaptureWithColours()[6][1].blink; })) << tmux.Dump();
  scribble_then_repaint("move mode");
  tmux.SendKeys({"Escape"});  // drops the line where it was
  ASSERT_TRUE(tmux.WaitFor([&](const Tmux::Rows&) { return !tmux.CaptureWithColours()[6][1].blink; })) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

TEST_F(DirectoryMenuE2E, ASmallTerminalGetsANoticeUntilItGrowsAgain) {
  Tmux tmux(QUAYLOT_BINARY, BoardOptions());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(WaitForHighlight(tmux, 8));
  tmux.Resize(60, 20);
  EXPECT_TRUE(tmux.WaitForText("80 columns and 25 rows.")) << tmux.Dump();
  tmux.Resize(80, 25);
  EXPECT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_TRUE(WaitForHighlight(tmux, 8)) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
