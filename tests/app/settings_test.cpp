// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "list/line_store.h"
#include "text/text.h"
#include "console/memory_console.h"
#include "support/board.h"
#include "support/own_mount.h"

namespace quaylot {
namespace {

using testing::TestBoard;

// Gives each test its own board, console and program. The board is the current directory, so a
// bare "QLT.DAT" in the tests is the board's file.
class SettingsTest : public ::testing::Test {
 protected:
  // The operator's own configuration directory is never looked at.
  void SetUp() override { setenv("XDG_CONFIG_HOME", board.Path("config").c_str(), 1); }
  // Clears the variables that only some tests set as well, so a test that stops at a failed
  // assertion leaves none of them to the next. HOME is not among them; the test that changes it
  // puts it back itself.
  void TearDown() override {
    unsetenv("QUAYLOT");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_DIRS");
  }

  // Reads `config` as QLT.DAT in the current directory of a fresh board.
  void Read(const std::string& config) {
    board.dir().Write("QLT.DAT", config);
    // Zeroed so that DirectoryLines shows this reading's lines alone. The other settings are left
    // as they are, which SettingsKeepTheirValuesAcrossReadings depends on.
    program.ListView.LineCount = 0;
    ReadSettings(program);
  }

  // Lines count from 1, and come back with their padding, so expected values have to be padded
  // too.
  std::vector<std::string> DirectoryLines() const {
    std::vector<std::string> lines;
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) lines.push_back(FetchLine(program, n));
    return lines;
  }

  TestBoard board;
  MemoryConsole console;
  // Has to be declared after console: members are built in the order of their declaration, and
  // this one is built from it.
  Program program{console};
};

TEST_F(SettingsTest, ReadsTheExampleConfiguration) {
  Read("; board setup\r\nLISTFILE FILES.BBS\r\nSALEDIR c:\\bbs\\sale\\\r\nSYSDIR C:\\BBS\\AREA1\r\nSYSDIR C:\\BBS\\AREA2\r\n");
  ASSERT_FALSE(program.Fatal) << program.FatalMessage;
  EXPECT_EQ(DirectoryLines(), (std::vector<std::string>{PadRight("C:\\BBS\\AREA1", 40), PadRight("C:\\BBS\\AREA2", 40),
                                                         PadRight("C:\\BBS\\SALE", 40)}));
  EXPECT_EQ(program.Settings.ListFileName, "FILES.BBS");
  EXPECT_EQ(program.Settings.SaleDir, "C:\\BBS\\SALE");
  EXPECT_EQ(program.Settings.ListHeaderName, "");
  EXPECT_EQ(program.Settings.TextFlag, " ");
  EXPECT_FALSE(program.Settings.Sound);
  EXPECT_FALSE(program.Settings.BiosOutput);
}

// A line that sets nothing is warned about, naming it: a slip in a key word would
// otherwise drop its area without a word. Without LISTFILE the list file is FILES.BBS.
TEST_F(SettingsTest, KeysValuesAndLinesThatSetNothing) {
  struct Case {
    const char* line;
    const char* list_file;
    const char* text_flag;
    std::vector<std::string> active;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"sysdir c:\\files\\util\\", "FILES.BBS", " ", {"C:\\FILES\\UTIL"}, ""},  // lower case key, trailing backslash
      {"SYSDIR /srv/bbs/util/", "FILES.BBS", " ", {"/SRV/BBS/UTIL"}, ""},        // a slash counts as a separator
      {"LISTFILE     files.bbs", "FILES.BBS", " ", {}, ""},              // several blanks before the value
      {"LISTFILE files.lst old names", "FILES.LST OLD NAMES", " ", {}, ""},  // further words stay
      {"LISTFILE", "FILES.BBS", " ", {}, ""},                          // no value: the default
      {" LISTFILE FILES.LST", "FILES.BBS", " ", {},                    // a leading blank: no key
       "the line starts with a blank, so it has no key word; it is ignored"},
      {"LISTFILE\tFILES.LST", "FILES.BBS", " ", {},                    // a tab is no blank
       "LISTFILE is followed by a tab; only a blank parts a key word from its value; the line is ignored"},
      {";SYSDIR C:\\OFF", "FILES.BBS", " ", {}, ""},                    // comment
      {"   ", "FILES.BBS", " ", {}, ""},                               // blanks alone: nothing to say
      {"TEXTFLAG space", "FILES.BBS", " ", {}, ""},                    // upper-cased before the test
      {"TEXTFLAG >>>>>>", "FILES.BBS", ">>>>>", {}, ""},               // five characters kept
      {"TEXTFLAG", "FILES.BBS", "", {}, ""},                           // no value: an empty flag
      {"UNKNOWN C:\\X", "FILES.BBS", " ", {}, "UNKNOWN is no key word; the line is ignored"},
      {"sysdri C:\\X", "FILES.BBS", " ", {}, "SYSDRI is no key word (SYSDIR?); the line is ignored"},
      {"SYSDIRS C:\\X", "FILES.BBS", " ", {}, "SYSDIRS is no key word (SYSDIR?); the line is ignored"},
      {"SALEDR C:\\X", "FILES.BBS", " ", {}, "SALEDR is no key word (SALEDIR?); the line is ignored"},
      {"SOUNDS", "FILES.BBS", " ", {}, "SOUNDS is no key word (SOUND?); the line is ignored"},
      {"LIST", "FILES.BBS", " ", {}, "LIST is no key word; the line is ignored"},
  };
  for (const Case& c : cases) {
    // Settings outlive a reading, so without this the "FILES.LST OLD NAMES" of one case would
    // still stand in the next, which expects the default.
    program.Settings = SettingsRecord{};
    board.dir().Write("QLT.DAT", std::string(c.line) + "\r\nSALEDIR C:\\SALE\r\n");
    program.ListView.LineCount = 0;
    // Asks for key word warnings alone: the cases name directories that need not exist on the test
    // machine, and no warning about them is expected.
    const std::vector<std::string> warnings = ReadSettingsAtStart(program, StartWarnings::kKeyWords);
    ASSERT_FALSE(program.Fatal) << c.line << ": " << program.FatalMessage;
    EXPECT_EQ(program.Settings.ListFileName, c.list_file) << c.line;
    EXPECT_EQ(program.Settings.TextFlag, c.text_flag) << c.line;
    std::vector<std::string> expected;
    for (const std::string& dir : c.active) expected.push_back(PadRight(dir, 40));
    expected.push_back(PadRight("C:\\SALE", 40));
    EXPECT_EQ(DirectoryLines(), expected) << c.line;
    // An empty warning stands for no warnings at all, not for one with an empty text.
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{"QLT.DAT line 1: " + c.warning})
        << c.line;
  }
}

TEST_F(SettingsTest, AFortyCharacterDirectoryStillHasABlankAfterIt) {
  // The menus take the directory from before the first blank of its line.
  const std::string active = "C:\\" + std::string(37, 'A');
  const std::string sale = "C:\\" + std::string(37, 'S');
  // The second SYSDIR value is 55 characters long with its trailing words. It is still accepted,
  // as the part before the first blank is 40.
  Read("SYSDIR " + active + "\r\nSYSDIR " + active + " ; the old area\r\nSALEDIR " + sale + "\r\n");
  ASSERT_FALSE(program.Fatal) << program.FatalMessage;
  EXPECT_EQ(DirectoryLines(),
            (std::vector<std::string>{active + " ", PadRight(active + " ; THE OLD AREA", 40), sale + " "}));
}

TEST_F(SettingsTest, FatalErrorsNameTheFileAndLine) {
  // message is what both the screen and FatalMessage show; detail, with the file and line, is
  // expected in FatalDetail only.
  struct Case {
    std::string config;
    std::string message;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"SALEDIR C:\\\r\n", "ERROR!  Root directory C: cannot be used as SALE directory", "QLT.DAT line 1"},
      {"; sale\r\nSALEDIR C:\r\n", "ERROR!  Root directory C: cannot be used as SALE directory", "QLT.DAT line 2"},
      {"LISTFILE FILES.BBS\r\n", "ERROR!  Root directory  cannot be used as SALE directory",
       "QLT.DAT has no SALEDIR line"},
      {"", "ERROR!  Root directory  cannot be used as SALE directory", "QLT.DAT has no SALEDIR line"},
      {"LISTFILE FILES.BBS\r\nSYSDIR C:\\" + std::string(40, 'A') + "\r\nSALEDIR C:\\SALE\r\n",
       "ERROR!  Directory over 40 characters: C:\\" + std::string(40, 'A'), "QLT.DAT line 2"},
      {"SALEDIR C:\\" + std::string(39, 'S') + "\r\n",
       "ERROR!  SALE directory over 40 characters: C:\\" + std::string(39, 'S'), "QLT.DAT line 1"},
      // A directory line without its directory would open the host's root.
      {"SALEDIR C:\\SALE\r\nSYSDIR C:\\A\r\nSYSDIR\r\n", "ERROR!  SYSDIR names no directory", "QLT.DAT line 3"},
      {"SALEDIR C:\\SALE\r\nSYSDIR    \r\n", "ERROR!  SYSDIR names no directory", "QLT.DAT line 2"},
      {"SALEDIR C:\\SALE\r\nSYSDIR \\\r\n", "ERROR!  SYSDIR names no directory", "QLT.DAT line 2"},
      {"SALEDIR C:\\SALE\r\nSALEDIR\r\n", "ERROR!  SALEDIR names no directory", "QLT.DAT line 2"},
  };
  for (const Case& c : cases) {
    // A program of its own for each case, so that neither the fatal state nor the configuration
    // file of the last one carries over.
    Program fresh(console);
    board.dir().Write("QLT.DAT", c.config);
    ReadSettings(fresh);
    EXPECT_TRUE(fresh.Fatal) << c.config;
    EXPECT_EQ(fresh.FatalMessage, c.message);
    EXPECT_EQ(fresh.FatalDetail, c.detail) << c.config;
    // A fatal error does not leave the process; it sets the menu state to quit.
    EXPECT_EQ(fresh.MenuState, Menu::kQuit);
    // A message longer than the row goes on over the next one, whole.
    EXPECT_EQ(console.Text(12, 1, 80) + console.Text(13, 1, 80), PadRight(c.message, 160))
        << "only the message is on the screen";
  }
}

TEST_F(SettingsTest, TooManyOpenFilesIsItsOwnMessage) {
  board.dir().Write("QLT.DAT", "SALEDIR C:\\SALE\r\n");
  // The undefined-behaviour sanitizer checks the object of a virtual call through a pipe
  // of its own the first time it meets the object's type: let it meet the console's
  // types on the way to a fatal message while descriptors are still free.
  Program warm_up{console};
  // A file named beforehand is read without a search, so the missing one makes this reading fatal
  // even though a good QLT.DAT lies in the current directory.
  warm_up.ConfigFile = board.Path("none/QLT.DAT");
  ReadSettings(warm_up);
  ASSERT_TRUE(warm_up.Fatal);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  // No descriptor is left for the next open.
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  // dup returned the lowest free number, and closing it frees that number again.
  close(lowest_free);
  rlimit tight = old_limit;
  // The limit is one more than the highest number allowed. With 0 to 5 in use, dup gives 6, and a
  // limit of 6 leaves no number for the next open.
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  ReadSettings(program);
  // Put back before the check, so that reporting a failure and the tests that follow can open
  // files again.
  setrlimit(RLIMIT_NOFILE, &old_limit);
  EXPECT_EQ(program.FatalMessage, "ERROR!  Too many open files-- increase FILES in CONFIG.SYS");
}

TEST_F(SettingsTest, AOneLetterDirectoryUnderARootIsASaleDirectory) {
  Read("SALEDIR C:\\S\r\n");
  EXPECT_FALSE(program.Fatal);
  EXPECT_EQ(program.Settings.SaleDir, "C:\\S");
}

TEST_F(SettingsTest, MoreThan511ActiveDirectoriesAreRefused) {
  std::string config = "SALEDIR C:\\SALE\r\n";
  // Runs from D0 to D510, 511 directories; with the sale directory they make the 512 lines
  // expected below.
  for (int i = 0; i < 511; ++i) config += "SYSDIR C:\\D" + std::to_string(i) + "\r\n";
  Read(config);
  ASSERT_FALSE(program.Fatal);
  EXPECT_EQ(program.ListView.LineCount, 512);
  Program fresh(console);
  // The same file with a 512th SYSDIR line, the first count to be refused.
  board.dir().Write("QLT.DAT", config + "SYSDIR C:\\ONE.MORE\r\n");
  ReadSettings(fresh);
  EXPECT_EQ(fresh.FatalMessage, "ERROR!  QLT.DAT names more than 511 ACTIVE directories");
}

// All four places hold a file, each with its own sale directory. The test takes away the winner
// again and again, so each answer shows which place comes next.
TEST_F(SettingsTest, SearchesHereThenQuaylotThenTheConfigurationHome) {
  board.dir().Write("QLT.DAT", "SALEDIR C:\\FROM.HERE\r\n");
  board.dir().Write("elsewhere/QLT.DAT", "SALEDIR C:\\FROM.ENV\r\n");
  board.dir().Write("config/quaylot/QLT.DAT", "SALEDIR C:\\FROM.XDG\r\n");
  board.dir().Write("home/.config/quaylot/QLT.DAT", "SALEDIR C:\\FROM.HOME\r\n");
  setenv("QUAYLOT", board.Path("elsewhere").c_str(), 1);
  // Copied into a string because the pointer from getenv may no longer hold the old value once
  // setenv has run.
  const std::string old_home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", board.Path("home").c_str(), 1);

  const auto read_fresh = [&] {
    // A program stays with the file of its first reading, so only a new one searches again.
    Program fresh(console);
    ReadSettings(fresh);
    return fresh.Fatal ? fresh.FatalMessage : fresh.Settings.SaleDir.str() + " from " + fresh.ConfigFile;
  };
  EXPECT_EQ(read_fresh(), "C:\\FROM.HERE from QLT.DAT");
  std::remove("QLT.DAT");
  // The QUAYLOT directory is joined to the file name with a backslash, the configuration home with
  // a slash.
  EXPECT_EQ(read_fresh(), "C:\\FROM.ENV from " + board.Path("elsewhere") + "\\QLT.DAT");
  // A directory without a QLT.DAT is passed over; it does not end the search.
  setenv("QUAYLOT", board.Path("nowhere").c_str(), 1);
  EXPECT_EQ(read_fresh(), "C:\\FROM.XDG from " + board.Path("config/quaylot/QLT.DAT"));
  setenv("XDG_CONFIG_HOME", "config", 1);  // a relative one counts as unset
  EXPECT_EQ(read_fresh(), "C:\\FROM.HOME from " + board.Path("home/.config/quaylot/QLT.DAT"));

  std::remove(board.Path("home/.config/quaylot/QLT.DAT").c_str());
  unsetenv("QUAYLOT");
  // Nothing of the board's is left to find, but the system's places are still searched, so this
  // expects a machine without a QLT.DAT in them.
  Program none(console);
  ReadSettings(none);
  // Restored before the checks, since TearDown does not do it.
  setenv("HOME", old_home.c_str(), 1);
  EXPECT_EQ(none.FatalMessage, "ERROR!  Quaylot configuration file QLT.DAT not found");
  EXPECT_EQ(console.Text(12, 1, 80), PadRight(none.FatalMessage, 80));
  // The detail is a text of several lines: the places searched, and then help on where the example
  // file is and how to name a file on the command line.
  const std::string& detail = none.FatalDetail;
  EXPECT_NE(detail.find("QLT.DAT in the current directory\n"), std::string::npos) << detail;
  EXPECT_NE(detail.find("QUAYLOT is not set"), std::string::npos) << detail;
  EXPECT_NE(detail.find(board.Path("home/.config/quaylot/QLT.DAT") + "\n"), std::string::npos) << detail;
  EXPECT_NE(detail.find("share/doc/quaylot/QLT.DAT"), std::string::npos) << detail;
  EXPECT_NE(detail.find("quaylot --config FILE"), std::string::npos) << detail;
}

// After the user's own place come the system's: each directory of XDG_CONFIG_DIRS (a
// relative one ignored), then /etc/quaylot; the "not found" message names them all.
TEST_F(SettingsTest, TheSystemPlacesComeAfterTheUsersOwn) {
  unsetenv("QUAYLOT");
  // Three entries for three rules: a relative one, a plain one, and one with a trailing slash,
  // which must not show up as a double slash in the path.
  setenv("XDG_CONFIG_DIRS", ("sys0:" + board.Path("sys1") + ":" + board.Path("sys2") + "/").c_str(), 1);
  const auto read_fresh = [&] {
    Program fresh(console);
    ReadSettings(fresh);
    // Returns the detail, not the message as in the test before, because the list of places
    // searched is what is checked here.
    return fresh.Fatal ? fresh.FatalDetail : fresh.Settings.SaleDir.str() + " from " + fresh.ConfigFile;
  };
  // This file does exist below the current directory, so only the rule about relative entries
  // keeps it from being found.
  board.dir().Write("sys0/quaylot/QLT.DAT", "SALEDIR C:\\RELATIVE\r\n");
  board.dir().Write("sys2/quaylot/QLT.DAT", "SALEDIR C:\\SYS2\r\n");
  EXPECT_EQ(read_fresh(), "C:\\SYS2 from " + board.Path("sys2/quaylot/QLT.DAT"));
  // Files are added from the later place to the earlier, so each new one has to win over those
  // already there.
  board.dir().Write("sys1/quaylot/QLT.DAT", "SALEDIR C:\\SYS1\r\n");
  EXPECT_EQ(read_fresh(), "C:\\SYS1 from " + board.Path("sys1/quaylot/QLT.DAT"));
  board.dir().Write("config/quaylot/QLT.DAT", "SALEDIR C:\\MINE\r\n");
  EXPECT_EQ(read_fresh(), "C:\\MINE from " + board.Path("config/quaylot/QLT.DAT"));

  for (const char* file : {"config/quaylot/QLT.DAT", "sys1/quaylot/QLT.DAT", "sys2/quaylot/QLT.DAT"}) {
    std::remove(board.Path(file).c_str());
  }
  const std::string detail = read_fresh();
  EXPECT_NE(detail.find("  " + board.Path("config/quaylot/QLT.DAT") + "\n  " + board.Path("sys1/quaylot/QLT.DAT") +
                        " (from XDG_CONFIG_DIRS)\n  " + board.Path("sys2/quaylot/QLT.DAT") +
                        " (from XDG_CONFIG_DIRS)\n  /etc/quaylot/QLT.DAT\n"),
            std::string::npos)
      << detail;
  // An ignored entry is not listed among the places searched either.
  EXPECT_EQ(detail.find("sys0"), std::string::npos) << detail;
  // With the variable unset, /etc/xdg takes its place, still ahead of /etc/quaylot.
  unsetenv("XDG_CONFIG_DIRS");
  EXPECT_NE(read_fresh().find("\n  /etc/xdg/quaylot/QLT.DAT\n  /etc/quaylot/QLT.DAT\n"), std::string::npos);

  // /etc/quaylot itself, in a mount namespace of a child's own: the machine's /etc is
  // never written.
  std::string why;
  const std::optional<std::string> found = testing::InTmpfsMount("/etc", [&] {
    const auto write = [](const std::string& dir, const char* config) {
      std::error_code error;
      std::filesystem::create_directories(dir, error);
      std::FILE* file = std::fopen((dir + "/QLT.DAT").c_str(), "w");
      if (file == nullptr) return false;
      std::fputs(config, file);
      // The text may sit in the stream's buffer until the close, so a failed write can show only
      // here.
      return std::fclose(file) == 0;
    };
    // A failed write comes back as the result text, so the comparison at the end fails and shows
    // it; only a missing result skips the test.
    if (!write("/etc/quaylot", "SALEDIR C:\\SYSTEM\r\n")) return std::string("cannot write /etc/quaylot");
    // Read while /etc/quaylot is the only place with a file. The second reading then has both, and
    // /etc/xdg has to win.
    std::string seen = read_fresh();
    if (!write("/etc/xdg/quaylot", "SALEDIR C:\\XDG\r\n")) return std::string("cannot write /etc/xdg/quaylot");
    return seen + "; " + read_fresh();
  }, why);
  // Where the mount cannot be made, this last part is skipped; the checks above have already run.
  if (!found) GTEST_SKIP() << why;
  EXPECT_EQ(*found, "C:\\SYSTEM from /etc/quaylot/QLT.DAT; C:\\XDG from /etc/xdg/quaylot/QLT.DAT");
}

TEST_F(SettingsTest, TheFileOfTheFirstReadingIsTheFileOfTheRun) {
  board.dir().Write("config/quaylot/QLT.DAT", "SALEDIR C:\\FIRST\r\n");
  ReadSettings(program);
  ASSERT_EQ(program.Settings.SaleDir, "C:\\FIRST");
  // A QLT.DAT that turns up here later is not taken.
  board.dir().Write("QLT.DAT", "SALEDIR C:\\LATER\r\n");
  // Both files change, and only the edit to the first one may show in the next reading.
  board.dir().Write("config/quaylot/QLT.DAT", "SALEDIR C:\\EDITED\r\n");
  program.ListView.LineCount = 0;
  ReadSettings(program);
  EXPECT_EQ(program.Settings.SaleDir, "C:\\EDITED");
  // Gone: the run ends, naming the file, rather than switch to another.
  std::remove(board.Path("config/quaylot/QLT.DAT").c_str());
  program.ListView.LineCount = 0;
  ReadSettings(program);
  EXPECT_EQ(program.FatalMessage, "ERROR!  Quaylot configuration file QLT.DAT not found");
  // Only the one file is named, with no list of places, as no search takes place.
  EXPECT_EQ(program.FatalDetail, board.Path("config/quaylot/QLT.DAT") + ": file not found");

  // A file named on the command line wins over the search.
  board.dir().Write("my.cfg", "SALEDIR C:\\NAMED\r\nSALEDIR C:\\\r\n");
  Program named(console);
  named.ConfigFile = "my.cfg";
  ReadSettings(named);
  // The first SALEDIR line is good and the second is a root. The QLT.DAT still in the current
  // directory plays no part.
  EXPECT_EQ(named.FatalMessage, "ERROR!  Root directory C: cannot be used as SALE directory");
  EXPECT_EQ(named.FatalDetail, "my.cfg line 2");
}

TEST_F(SettingsTest, DirectoriesThatWillNotOpenAreWarnedAboutWithTheirLines) {
  unsetenv("QUAYLOT_DRIVE_Q");
  board.dir().MakeDir("area");
  board.dir().MakeDir("sale");
  // The directories are made in lower case and the settings hold them in upper case. That no
  // warning comes for them shows that they are found regardless of case.
  const std::string area = board.Path("area");
  const std::vector<std::string> warnings = [&] {
    board.dir().Write("QLT.DAT", "LISTFILE FILES.BBS\r\n"
                                 "SYSDIR " + area + "\r\n"
                                 "SYSDIR " + area + "   \r\n"
                                 "SYSDIR " + area + "  games area\r\n"
                                 "SYSDIR Q:\\FILES\r\n"
                                 "SYSDIR " + board.Path("gone") + "\r\n"
                                 "SALEDIR " + board.Path("sale") + "\r\n");
    return ReadSettingsAtStart(program);
  }();
  ASSERT_FALSE(program.Fatal) << program.FatalMessage;
  // Five SYSDIR lines and the sale directory make 6, including the two that will not open.
  EXPECT_EQ(program.ListView.LineCount, 6) << "every line still reaches the menu";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "QLT.DAT line 4: SYSDIR \"" + UpperCase(area) + "  GAMES AREA\" holds a blank: only " +
                              UpperCase(area) + " is used",
                          "QLT.DAT line 5: drive Q: is not mapped (set QUAYLOT_DRIVE_Q)",
                          "QLT.DAT line 6: directory " + UpperCase(board.Path("gone")) + " not found",
                      }));

  // A sale directory that is missing is a warning with its line, not a fatal error.
  Program sale_gone(console);
  board.dir().Write("QLT.DAT", "SALEDIR " + board.Path("no-sale") + "\r\n");
  EXPECT_EQ(ReadSettingsAtStart(sale_gone),
            (std::vector<std::string>{"QLT.DAT line 1: directory " + UpperCase(board.Path("no-sale")) + " not found"}));
}

// Reads twice into the same program. The second file names neither SOUND nor LISTHDR, and a key
// word left out does not bring back the default.
TEST_F(SettingsTest, SettingsKeepTheirValuesAcrossReadings) {
  Read("SOUND\r\nBIOS on\r\nLISTHDR c:\\hdr.txt\r\nSALEDIR C:\\SALE\r\n");
  EXPECT_TRUE(program.Settings.Sound);
  EXPECT_TRUE(program.Settings.BiosOutput);
  Read("SALEDIR C:\\SALE\r\n");
  EXPECT_TRUE(program.Settings.Sound);
  EXPECT_EQ(program.Settings.ListHeaderName, "C:\\HDR.TXT");
}

TEST_F(SettingsTest, BadFilesNeverCrashOrOverrunTheStore) {
  // Given with an explicit length, the first input keeps its zero byte, where a plain literal
  // would end.
  const std::vector<std::string> inputs = {
      std::string("SALEDIR C:\\SALE\0SYSDIR C:\\X\r\nSYSDIR C:\\A\0B\r\n", 38),
      "SALEDIR C:\\SALE\rSYSDIR C:\\CR\rSYSDIR C:\\ONLY\r",
      "SALEDIR C:\\SALE\nSYSDIR C:\\LF\n",
      std::string(10000, 'K') + " value\r\nSALEDIR C:\\SALE\r\n",
      "SALEDIR C:\\SALE\r\nSYSDIR " + std::string(10000, 'D') + "\r\n",
      std::string("\xff\xfe\x01\x02\x1a SALEDIR C:\\X", 17),
  };
  for (const std::string& input : inputs) {
    Program fresh(console);
    board.dir().Write("QLT.DAT", input);
    ReadSettings(fresh);
    // Whether a reading ends fatal is left open here; what counts is that the store keeps its
    // bounds of 512 lines and 127 characters a line.
    EXPECT_LE(fresh.ListView.LineCount, 512);
    for (std::int16_t n = 1; n <= fresh.ListView.LineCount; ++n) EXPECT_LE(FetchLine(fresh, n).size(), 127u);
  }
  Program cr_only(console);
  board.dir().Write("QLT.DAT", inputs[1]);
  ReadSettings(cr_only);
  // Lone carriage returns end lines too: the sale directory, C:\CR and C:\ONLY make three.
  EXPECT_EQ(cr_only.ListView.LineCount, 3);
}

}  // namespace
}  // namespace quaylot
