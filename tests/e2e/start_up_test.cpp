// SPDX-License-Identifier: MIT
// The real quaylot as it starts: its options, where it finds its configuration, the
// warnings it prints before the screen opens, and what it prints after the screen ends.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demo_board.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace quaylot::testing {
namespace {

// Starts the quaylot binary as a child process and compares its exit code, printed text and screen
// with fixed expectations. Where the run ends without a screen, RunWithoutTerminal redirects the
// three standard streams and hands the result back as a Printed. Where the screen matters, quaylot
// runs in a Tmux pane and the test waits for a known text before sending the next key.
// TypescriptE2E puts script(1) around the binary to check the raw bytes. Each test has its own
// TempDir or DemoBoard, so a configuration written by one never reaches another.
struct Printed {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs quaylot with `arguments` (already quoted for sh) in `dir`, without a terminal.
Printed RunWithoutTerminal(const TempDir& dir, const std::string& arguments) {
  // QUAYLOT is removed and XDG_CONFIG_HOME points into `dir`, so a configuration belonging to
  // whoever runs the tests is not picked up there. The output files are named relative to `dir`,
  // which works because the cd comes first. `arguments` is pasted in as it stands: one string can
  // carry several words, and an empty one adds none.
  const std::string command = "cd " + ShellQuote(dir.Path()) + " && env -u QUAYLOT XDG_CONFIG_HOME=" +
                              ShellQuote(dir.Path("config")) + " " + QUAYLOT_BINARY + " " + arguments +
                              " >.out 2>.err </dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. A shell that did not exit normally gives
  // -1, which no real exit code (0 to 255) can equal. The files are read after the command has
  // ended, so they are complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read(".out"), dir.Read(".err")};
}

std::string AllShown(const Tmux& tmux) {
  std::string all;
  // The newline after each row keeps a search from matching text that runs from the end of one row
  // into the next.
  for (const std::string& row : tmux.History()) all += row + "\n";
  return all;
}

// Compared byte for byte after the error line, so a change to the program's usage text must be
// made here as well.
const std::string kUsage =
    "Usage: quaylot [-c FILE]\n"
    "       quaylot [-c FILE] check [--json] [--older-than DAYS] [AREA...]\n"
    "       quaylot [-c FILE] import [--dry-run] [--names-only] [--from-descript-ion] [--date]\n"
    "                                [--quiet] [--log FILE] [AREA...]\n"
    "       quaylot [-c FILE] prune --missing [--dry-run] [--quiet] [AREA...]\n"
    "       quaylot [-c FILE] export --descript-ion AREA...\n"
    "       quaylot [-c FILE] sell|erase [--dry-run] AREA NAME\n"
    "       quaylot [-c FILE] hurl|copy [--dry-run] AREA NAME TARGET\n"
    "       quaylot [-c FILE] rename [--dry-run] AREA NAME NEWNAME\n"
    "       quaylot [-c FILE] clean [--dry-run]\n"
    "       quaylot [-c FILE] undo [--list] [--dry-run] [AREA] [N]\n"
    "       quaylot [-c FILE] trash [--empty] [--older-than DAYS]\n"
    "Try 'quaylot --help' for more.\n";

TEST(StartUpE2E, UnknownOptionsAndArgumentsAreRefusedWithTheUsage) {
  TempDir dir;
  dir.Write("QLT.DAT", "SALEDIR C:\\SALE\r\n");
  struct Case {
    std::string arguments;
    // A refused command line gives 2; a configuration that cannot be used gives 1 in the tests
    // below.
    int code;
    std::string out;
    std::string err;
  };
  // A shortened long option is recognised, and the message repeats it as typed: '--con' is told
  // that it needs a file name, not that it is unknown.
  const std::vector<Case> cases = {
      {"--bogus", 2, "", "quaylot: unknown option '--bogus'\n" + kUsage},
      {"-x", 2, "", "quaylot: unknown option '-x'\n" + kUsage},
      {"--con", 2, "", "quaylot: option '--con' needs a file name\n" + kUsage},
      {"-V", 0, "quaylot 1.06a\n", ""},
      {"foo", 2, "", "quaylot: unexpected argument 'foo'\n" + kUsage},
      {"--config", 2, "", "quaylot: option '--config' needs a file name\n" + kUsage},
      // An argument's control bytes are shown, never sent to the terminal.
      {ShellQuote("\x1b]0;x\a"), 2, "", "quaylot: unexpected argument '\\x1B]0;x\\x07'\n" + kUsage},
      {"--version", 0, "quaylot 1.06a\n", ""},
  };
  for (const Case& c : cases) {
    const Printed printed = RunWithoutTerminal(dir, c.arguments);
    EXPECT_EQ(printed.code, c.code) << c.arguments;
    EXPECT_EQ(printed.out, c.out) << c.arguments;
    EXPECT_EQ(printed.err, c.err) << c.arguments;
  }
  const Printed help = RunWithoutTerminal(dir, "--help");
  EXPECT_EQ(help.code, 0);
  // rfind with position 0 tries only the start of the text, so this is a "starts with" test and
  // the rest of the help may change freely.
  EXPECT_EQ(help.out.rfind("Usage: quaylot [-c FILE]\n", 0), 0u) << help.out;
}

TEST(StartUpE2E, AConfigurationErrorAtStartNamesItsPlaceWithoutOpeningTheScreen) {
  TempDir dir;
  dir.Write("QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR\r\nSALEDIR C:\\SALE\r\n");
  Printed printed = RunWithoutTerminal(dir, "");
  EXPECT_EQ(printed.code, 1);
  EXPECT_EQ(printed.err, "ERROR!  SYSDIR names no directory\nQLT.DAT line 2\n");

  dir.Write("other.dat", "SALEDIR C:\\\r\n");
  printed = RunWithoutTerminal(dir, "-c other.dat");
  EXPECT_EQ(printed.code, 1);
  EXPECT_EQ(printed.err, "ERROR!  Root directory C: cannot be used as SALE directory\nother.dat line 1\n");

  // For a missing file the first line of the message keeps the name QLT.DAT, and the second gives
  // the name that was asked for.
  printed = RunWithoutTerminal(dir, "--config=missing.dat");
  EXPECT_EQ(printed.code, 1);
  EXPECT_EQ(printed.err, "ERROR!  Quaylot configuration file QLT.DAT not found\nmissing.dat: file not found\n");
}

// What quaylot and its commands print about QLT.DAT names its texts whole, never cut,
// and escapes the bytes a terminal would act on, 0x80 to 0x9F too (0x9B is CSI to an
// 8-bit terminal).
TEST(StartUpE2E, MessagesShowTheWholePathWithEveryControlByteEscaped) {
  TempDir dir;
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 2
  // would become part of the escape. The path has 13 + 40 = 53 bytes, over the limit of 40.
  const std::string long_dir = "/SRV/BBS/\x9b" "2J/" + std::string(40, 'L');
  const std::string long_dir_shown = "/SRV/BBS/\\x9B2J/" + std::string(40, 'L');
  const struct {
    std::string config;
    std::string message;
  } configs[] = {
      {"SALEDIR /srv/sale\r\nSYSDIR " + long_dir + "\r\n",
       "ERROR!  Directory over 40 characters: " + long_dir_shown + "\nQLT.DAT line 2\n"},
      {"SALEDIR " + long_dir + "\r\n", "ERROR!  SALE directory over 40 characters: " + long_dir_shown + "\nQLT.DAT line 1\n"},
  };
  for (const auto& config : configs) {
    dir.Write("QLT.DAT", config.config);
    for (const char* command : {"", "check", "import AREA"}) {
      SCOPED_TRACE(config.config + " " + command);
      const Printed printed = RunWithoutTerminal(dir, command);
      // Started without a command, quaylot prints the bare message; check and import put "quaylot:
      // " in front of it.
      EXPECT_EQ(printed.err, std::string(*command == '\0' ? "" : "quaylot: ") + config.message);
      EXPECT_EQ(printed.err.find('\x9b'), std::string::npos);
    }
  }
  // This directory is short enough but does not exist, which gives a warning instead of an error.
  // The message shows the name in upper case.
  dir.Write("QLT.DAT", "SALEDIR /srv/sale\r\nSYSDIR /nowhere/\x9b" "2J\r\n");
  const Printed warned = RunWithoutTerminal(dir, "");
  EXPECT_EQ(warned.err.rfind("quaylot: warning: QLT.DAT line 2: directory /NOWHERE/\\x9B2J not found\n", 0), 0u)
      << warned.err;
}

// A file that is there but cannot be read as QLT.DAT is not "not found".
TEST(StartUpE2E, AConfigurationThatIsNoTextFileIsNotCalledMissing) {
  TempDir dir;
  dir.MakeDir("folder");
  // Only the first pair spells out its type; the list takes its element type from that one, and
  // the other braces convert to it. /dev/null would read as empty, yet it is refused rather than
  // taken as an empty configuration.
  for (const auto& [file, why] : {std::pair<std::string, std::string>{"/dev/null", "access denied"},
                                   {dir.Path("folder"), "is a directory"}, {"/tmp", "is a directory"}}) {
    SCOPED_TRACE(file);
    const Printed printed = RunWithoutTerminal(dir, "-c " + ShellQuote(file));
    EXPECT_EQ(printed.code, 1);
    EXPECT_EQ(printed.err, "ERROR!  Quaylot configuration file " + file + " cannot be read\n" + file + ": " + why + "\n");
  }
  // Searched for, the list of places says which one was there and why it did not do.
  dir.MakeDir("QLT.DAT");
  // The "QUAYLOT is not set" line relies on RunWithoutTerminal removing that variable.
  const Printed searched = RunWithoutTerminal(dir, "");
  EXPECT_EQ(searched.err.rfind("ERROR!  Quaylot configuration file QLT.DAT not found\nLooked for it as:\n"
                               "  QLT.DAT in the current directory: is a directory\n"
                               "  $QUAYLOT\\QLT.DAT (QUAYLOT is not set)\n", 0),
            0u)
      << searched.err;
}

TEST(StartUpE2E, WarningsWaitForEnterBeforeTheScreenOpens) {
  DemoBoard board;
  std::string config = board.dir().Read("QLT.DAT");
  config += "SYSDIR D:\\FILES\r\nSYSDIR C:\\BBS\\GONE\r\n";
  board.dir().Write("QLT.DAT", config);
  Tmux::Options options = board.Options();
  // A drive D mapping in the surrounding environment would silence the first warning.
  options.unset_env.push_back("QUAYLOT_DRIVE_D");
  Tmux tmux(QUAYLOT_BINARY, options);
  ASSERT_TRUE(tmux.WaitForText("Press Enter to go on")) << tmux.Dump();
  const std::string shown = AllShown(tmux);
  EXPECT_NE(shown.find("quaylot: warning: QLT.DAT line 10: drive D: is not mapped (set QUAYLOT_DRIVE_D)"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("quaylot: warning: QLT.DAT line 11: directory C:\\BBS\\GONE not found"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("ACTIVE Directories"), std::string::npos) << "the screen waits for the operator";
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_TRUE(tmux.WaitForText("D:\\FILES")) << "the line is still on the menu\n" << tmux.Dump();
  tmux.SendKeys({"Escape"});
  // WaitForExit gives an optional, so this fails on a timeout as well as on a code other than 0.
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

TEST(StartUpE2E, TheSampleConfigurationIsReadFromTheConfigurationHome) {
  TempDir home;
  home.Write(".config/quaylot/QLT.DAT", ReadFileBytes(std::string(QUAYLOT_SOURCE_DIR) + "/packaging/QLT.DAT"));
  home.MakeDir("elsewhere");
  Tmux::Options options;
  // An empty current directory, so no QLT.DAT there can be found before the one under .config.
  // With XDG_CONFIG_HOME unset below, the configuration home follows from HOME.
  options.cwd = home.Path("elsewhere");
  options.env = {{"HOME", home.Path()}, {"QUAYLOT_DRIVE_C", home.Path("c")}};
  options.unset_env = {"QUAYLOT", "XDG_CONFIG_HOME"};
  Tmux tmux(QUAYLOT_BINARY, options);
  // None of the sample's directories exists here: each is named, and the run goes on.
  ASSERT_TRUE(tmux.WaitForText("Press Enter to go on")) << tmux.Dump();
  const std::string prefix = "quaylot: warning: " + home.Path(".config/quaylot/QLT.DAT") + " line ";
  EXPECT_NE(AllShown(tmux).find(prefix), std::string::npos) << AllShown(tmux);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  const Tmux::Rows rows = tmux.CaptureCp437();
  EXPECT_EQ(rows[1].substr(0, 20), "List File: FILES.BBS");
  // Rows count from 0 and the directories start on row 6. The SALE directory follows the others:
  // row 9 here, row 7 in the next test, which has a single SYSDIR.
  EXPECT_EQ(rows[6].substr(0, 12), "C:\\BBS\\UTILS");
  EXPECT_EQ(rows[8].substr(0, 14), "/SRV/BBS/TEXTS");
  EXPECT_EQ(rows[9].substr(0, 11), "C:\\BBS\\SALE");
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

TEST(StartUpE2E, ANamedConfigurationStaysTheFileOfTheRun) {
  DemoBoard board;
  board.dir().Write("alt/board.dat", "LISTFILE FILES.BBS\r\nSYSDIR C:\\BBS\\GAMES\r\nSALEDIR C:\\BBS\\SALE\r\n");
  Tmux tmux(std::string(QUAYLOT_BINARY) + " -c alt/board.dat", board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_EQ(tmux.CaptureCp437()[6].substr(0, 12), "C:\\BBS\\GAMES");
  // Back from a directory and after Clean, the menu is read from the same file again,
  // not from the board's own QLT.DAT in the current directory.
  const auto shows_only_games_and_sale = [](const Tmux::Rows& rows) {
    // Row 8 must be blank in its first 40 columns: a third directory would start at column 0 and
    // fail. The right half may hold other text, and a wholly blank row passes because npos is also
    // at least 40.
    return rows[6].rfind("C:\\BBS\\GAMES", 0) == 0 && rows[7].rfind("C:\\BBS\\SALE", 0) == 0 &&
           rows[8].find_first_not_of(' ') >= 40;
  };
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  EXPECT_TRUE(shows_only_games_and_sale(tmux.CaptureCp437())) << tmux.Dump();
  tmux.SendKeys({"c"});
  ASSERT_TRUE(tmux.WaitForText("--Proceed?")) << tmux.Dump();
  tmux.SendKeys({"y"});
  // The prompt leaving row 24, the bottom one of 25, shows that the answer was taken; a capture
  // right after the key could still hold the old screen.
  ASSERT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[24].find("Proceed") == std::string::npos; }))
      << tmux.Dump();
  EXPECT_TRUE(shows_only_games_and_sale(tmux.CaptureCp437())) << tmux.Dump();
  tmux.SendKeys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Dump();
}

// Everything the terminal received, byte for byte, through script(1).
class TypescriptE2E : public ::testing::Test {
 protected:
  std::string Command() const {
    // The e option makes script return quaylot's own exit code, which the tests compare with 1.
    // The c must stay last in the group because it takes the next word as the command.
    return "script -qfec " + ShellQuote(QUAYLOT_BINARY) + " " + ShellQuote(board.Path("typescript"));
  }
  // Complete only once the pane's command has ended, so the tests call it after WaitForExit.
  std::string Received() const { return board.dir().Read("typescript"); }

  DemoBoard board;
};

// Sent raw, this would set the terminal's title and clear its screen. kShown is the same text with
// its three control bytes (Esc, BEL, Esc) written out as four characters each.
const std::string kSequence = "\x1b]0;PWNED\a\x1b[2J";
const std::string kShown = "\\x1B]0;PWNED\\x07\\x1B[2J";
const std::string kBadConfig = "SALEDIR C:\\BBS\\SALE\r\nSYSDIR C:\\" + kSequence + std::string(40, 'A') + "\r\n";

TEST_F(TypescriptE2E, ControlBytesFromTheConfigurationAreShownEscapedAtStart) {
  board.dir().Write("QLT.DAT", kBadConfig);
  Tmux tmux(Command(), board.Options());
  ASSERT_EQ(tmux.WaitForExit(), 1) << tmux.Dump();
  // The pane cannot answer this: tmux would act on a raw sequence and not show it as text.
  const std::string received = Received();
  EXPECT_EQ(received.find(kSequence), std::string::npos) << received;
  EXPECT_NE(received.find("ERROR!  Directory over 40 characters: C:\\" + kShown), std::string::npos) << received;
}

TEST_F(TypescriptE2E, ControlBytesFromTheConfigurationAreShownEscapedAfterTheScreen) {
  Tmux tmux(Command(), board.Options());
  ASSERT_TRUE(tmux.WaitForText("ACTIVE Directories")) << tmux.Dump();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("ListFile Name:")) << tmux.Dump();
  // Read again on the way back to the directory menu.
  board.dir().Write("QLT.DAT", kBadConfig);
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(), 1) << tmux.Dump();
  const std::string received = Received();
  // The typescript now also holds the escape sequences that drew the screen, so the search is for
  // the whole of kSequence and not for a lone Esc.
  EXPECT_EQ(received.find(kSequence), std::string::npos) << received;
  EXPECT_NE(received.find("ERROR!  Directory over 40 characters: C:\\" + kShown), std::string::npos) << received;
  EXPECT_NE(received.find("QLT.DAT line 2"), std::string::npos) << received;
}

}  // namespace
}  // namespace quaylot::testing
