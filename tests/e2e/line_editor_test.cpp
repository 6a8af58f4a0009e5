// SPDX-License-Identifier: MIT
// The line editor in a real terminal: Alter on the sample board with graphics keys and
// colour keys, read back from the saved list file byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "board_steps.h"
#include "support/demo_board.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

TEST(LineEditorE2E, AlterWithGraphicsAndColourKeys) {
  // Without colour on the screen (NO_COLOR), the colour codes still go into the list.
  const struct {
    const char* term;
    bool no_colour;
  } cases[] = {{"xterm-256color", false}, {"tmux-256color", false}, {"xterm-256color", true}};
  for (const auto& [term, no_colour] : cases) {
    SCOPED_TRACE(std::string(term) + (no_colour ? " NO_COLOR" : ""));
    DemoBoard board;
    Tmux::Options options = board.Options(term);
    if (no_colour) options.env.emplace_back("NO_COLOR", "1");
    Tmux tmux(QUAYLOT_BINARY, options);
    ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
    ASSERT_TRUE(AlterThePresentEntry(tmux));
    // Red on blue: Shift-F5 and Alt-2; the indicator names them.
    tmux.SendKeys({"S-F5", "M-2"});
    ASSERT_TRUE(tmux.WaitForText("red on blue")) << tmux.Dump();
    // Graphics set 2 (Alt-F2), F1 and F5 give a double corner and a double line; Alt-O
    // puts the colour code in; then text, and Enter.
    tmux.SendKeys({"M-F2", "F1", "F5", "M-o"});
    tmux.SendText("New");
    const std::string saved = EndAlterAndSave(tmux, board);
    const std::string expected = std::string("PKZ204G.EXE  \xC9\xCD\x16\x01\x10\x94NewPKZIP 2.04g archiver, self-extracting") + "\r\n";
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

// Lines pasted into Alter stay in the line, one blank for each line end, instead of
// ending the edit and running the rest of the text as menu keys (E is Erase).
TEST(LineEditorE2E, APasteOfSeveralLinesStaysInTheLine) {
  DemoBoard board;
  Tmux tmux(QUAYLOT_BINARY, board.Options("tmux-256color"));
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  ASSERT_TRUE(AlterThePresentEntry(tmux));
  tmux.Paste("one\nEtwo\n");
  ASSERT_TRUE(tmux.WaitForText("one Etwo")) << tmux.Dump();
  const std::string saved = EndAlterAndSave(tmux, board);
  EXPECT_NE(saved.find("PKZ204G.EXE  one Etwo PKZIP 2.04g archiver"), std::string::npos) << saved;
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// A description glued to a full 12-character name (text from column 13): Alter shows it
// whole in the field, and Enter with no edit leaves the line as it was, each time.
TEST(LineEditorE2E, AnUneditedAlterLeavesAGluedDescriptionAlone) {
  DemoBoard board;
  const std::string list = board.Path("c/bbs/utils/FILES.BBS");
  const std::string glued = "ABCDEFGH.ZIPglued desc here";
  board.dir().Write("c/bbs/utils/FILES.BBS", "PKZ204G.EXE  PKZIP 2.04g archiver\r\n" + glued + "\r\n");
  board.dir().Write("c/bbs/utils/ABCDEFGH.ZIP", "data");
  Tmux tmux(QUAYLOT_BINARY, board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return LineCounter(rows) == "2"; })) << tmux.Dump();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    tmux.SendText("a");
    ASSERT_TRUE(tmux.WaitForText("<TEXT EDIT MODE>")) << tmux.Dump();
    // The field, from the description column, holds what is edited: the whole description.
    EXPECT_EQ(tmux.CaptureCp437()[7].substr(13, 15), "glued desc here") << tmux.Dump();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].find("TEXT EDIT") == std::string::npos; }))
        << tmux.Dump();
    EXPECT_EQ(tmux.CaptureCp437()[7].substr(0, 28), glued + " ") << tmux.Dump();
  }
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_NE(ReadFileBytes(list).find(glued + "  "), std::string::npos) << ReadFileBytes(list);
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace quaylot::testing
