// SPDX-License-Identifier: MIT
// The terminal console in a real terminal: keyecho runs in tmux under each terminal
// description we support and shows the PC key codes that reach it.
#include <sys/types.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/key_text.h"
#include "support/tmux.h"

// Built where the build provides the keyecho program.
#ifdef KEYECHO_BINARY

namespace quaylot::testing {
namespace {

const std::string kKeyecho = KEYECHO_BINARY;

bool AnyRowHas(const Tmux::Rows& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Joined(const Tmux::Rows& rows) {
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

// Drives keyecho: each key must arrive as exactly one more key with the given codes.
class KeyEcho {
 public:
  explicit KeyEcho(const std::string& term, std::vector<std::pair<std::string, std::string>> env = {},
                   const std::string& redirect = "")
      : tmux_(ShellQuote(kKeyecho) + redirect, Options(term, std::move(env))) {
    EXPECT_TRUE(tmux_.WaitForText("keyecho ready")) << tmux_.Dump();
  }

  static Tmux::Options Options(const std::string& term, std::vector<std::pair<std::string, std::string>> env) {
    Tmux::Options options;
    options.term = term;
    options.env = std::move(env);
    return options;
  }

  // Sends `keys` (tmux names) and waits for the key count to grow by one with `codes`.
  void Expect(const std::vector<std::string>& keys, const std::string& codes) {
    tmux_.SendKeys(keys);
    ExpectNext(codes, keys.front());
  }
  void ExpectText(const std::string& text, const std::string& codes) {
    tmux_.SendText(text);
    ExpectNext(codes, text);
  }
  void ExpectNext(const std::string& codes, const std::string& what) {
    ++count_;
    const std::string want = "n=" + std::to_string(count_) + " last=" + codes;
    const bool arrived = tmux_.WaitFor([&](const Tmux::Rows& rows) { return rows[1].starts_with(want + " "); });
    EXPECT_TRUE(arrived) << what << ": wanted \"" << want << "\", screen:\n" << tmux_.Dump();
    if (!arrived) count_ = CurrentCount();
  }
  int CurrentCount() const {
    const std::string row = tmux_.Capture()[1];
    return row.starts_with("n=") ? std::atoi(row.c_str() + 2) : 0;
  }

  Tmux& tmux() { return tmux_; }
  void SkipTo(int count) { count_ = count; }

 private:
  Tmux tmux_;
  int count_ = 0;
};

// An extended key as keyecho shows it.
std::string Ext(std::uint8_t scan) { return "00 " + Hex(scan); }

class TerminalKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalKeys, EveryKeyTheProgramUsesArrivesAsItsPcCode) {
  KeyEcho echo(GetParam());
  const std::vector<std::pair<std::string, std::string>> named = {
      {"Up", Ext(0x48)},    {"Down", Ext(0x50)},  {"Left", Ext(0x4B)}, {"Right", Ext(0x4D)}, {"Home", Ext(0x47)},
      {"End", Ext(0x4F)},   {"PPage", Ext(0x49)}, {"NPage", Ext(0x51)}, {"IC", Ext(0x52)},   {"DC", Ext(0x53)},
      {"C-Left", Ext(0x73)}, {"C-Right", Ext(0x74)}, {"Enter", "0D"},    {"BSpace", "08"},     {"Tab", "09"},
      {"C-c", "03"},        {"C-z", "1A"},        {"C-h", "08"},        {"a", "61"},          {"Z", "5A"},
      {"Escape", "1B"},     {"M-i", Ext(0x17)},   {"M-o", Ext(0x18)},   {"M-b", Ext(0x30)},   {"M-I", Ext(0x17)},
      {"M-q", Ext(0x10)},   {"M-m", Ext(0x32)},   {"BTab", Ext(0x0F)},
  };
  for (const auto& [key, codes] : named) echo.Expect({key}, codes);
  for (int n = 1; n <= 10; ++n) {
    const std::string f = "F" + std::to_string(n);
    echo.Expect({f}, Ext(0x3B + n - 1));
    echo.Expect({"S-" + f}, Ext(0x54 + n - 1));
    echo.Expect({"C-" + f}, Ext(0x5E + n - 1));
    echo.Expect({"M-" + f}, Ext(0x68 + n - 1));
    echo.Expect({"M-" + std::to_string(n % 10)}, Ext(0x78 + n - 1));
  }
}

TEST_P(TerminalKeys, TypedCharactersArriveAsCp437Bytes) {
  KeyEcho echo(GetParam());
  echo.ExpectText("\u00E9", "82");
  echo.ExpectText("\u2554", "C9");
  echo.ExpectText("\u00BD", "AB");
  echo.tmux().SendText("\u20AC");  // no euro sign on the PC: nothing arrives
  echo.ExpectText("x", "78");
  // The prefix for keys a terminal keeps for itself.
  echo.tmux().SendKeys({"C-g"});
  echo.Expect({"1"}, Ext(0x68));
  echo.tmux().SendKeys({"C-g", "s"});
  echo.Expect({"4"}, Ext(0x57));
}

TEST_P(TerminalKeys, GlyphsColoursAndCursorShowAsDrawn) {
  KeyEcho echo(GetParam());
  const struct {
    std::uint8_t ch;
    int fg, bg;
    bool blink;
  } expected[] = {
      {0xC9, 14, 1, false}, {0xCD, 14, 1, false}, {0xBB, 14, 1, false}, {0xB0, 15, 4, false}, {0xB1, 15, 4, false},
      {0xB2, 15, 4, false}, {0x01, 0, 7, false},  {0x02, 0, 7, false},  {' ', 7, 0, false},   {0x18, 12, 0, false},
      {'A', 14, 0, true},   {'b', 3, 0, false},   {0xDB, 10, 0, false}, {0xFB, 13, 6, false},
  };
  const auto cells = echo.tmux().CaptureWithColours();
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const TmuxCell& cell = cells[19][i];
    EXPECT_EQ(cell.ch, expected[i].ch) << "column " << i + 1;
    EXPECT_EQ(cell.fg, expected[i].fg) << "column " << i + 1;
    EXPECT_EQ(cell.bg, expected[i].bg) << "column " << i + 1;
    EXPECT_EQ(cell.blink, expected[i].blink) << "column " << i + 1;
  }
  EXPECT_EQ(echo.tmux().Cursor(), std::make_pair(1, 24));
}

TEST_P(TerminalKeys, EndsNormallyWithTheTerminalRestored) {
  Tmux::Options options;
  options.term = GetParam();
  options.env = {{"KEYECHO_STDERR", "1"}};
  Tmux tmux(ShellQuote(kKeyecho) + "; echo exit=$?; stty -a", options);
  ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
  // Nothing from standard error on the screen while it is up.
  EXPECT_FALSE(AnyRowHas(tmux.Capture(), "stderr"));
  tmux.SendText("quit");
  ASSERT_TRUE(tmux.WaitForExit().has_value());
  const Tmux::Rows history = tmux.History();
  const std::string all = Joined(history);
  EXPECT_TRUE(AnyRowHas(history, "keyecho wrote this to stderr")) << all;
  EXPECT_TRUE(AnyRowHas(history, "keyecho done")) << all;
  EXPECT_TRUE(AnyRowHas(history, "exit=0")) << all;
  EXPECT_FALSE(AnyRowHas(history, "keyecho ready")) << "the program's screen should be gone:\n" << all;
  EXPECT_NE(all.find(" icanon"), std::string::npos) << all;
  EXPECT_EQ(all.find("-icanon"), std::string::npos) << all;
  EXPECT_EQ(all.find("-echo "), std::string::npos) << all;
}

// The Linux console keeps no second screen to go back to: the program's last screen is
// cleared at the end, so that what is printed after it (the exit banner) stands alone.
TEST(TerminalWithoutAlternateScreen, EndsOnAClearedScreen) {
  Tmux::Options options;
  options.term = "linux";
  Tmux tmux(ShellQuote(kKeyecho) + "; echo exit=$?", options);
  ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
  tmux.SendText("quit");
  ASSERT_TRUE(tmux.WaitForExit().has_value());
  const Tmux::Rows rows = tmux.Capture();
  const std::string all = Joined(rows);
  EXPECT_TRUE(AnyRowHas(rows, "keyecho done")) << all;
  // Nothing of the program's screen is left: only what was printed after it, and tmux's
  // note that the pane ended.
  for (const std::string& row : rows) {
    const bool printed_after = row.find("keyecho done") != std::string::npos ||
                               row.find("exit=0") != std::string::npos || row.find("Pane is dead") != std::string::npos;
    EXPECT_TRUE(printed_after || row.find_first_not_of(' ') == std::string::npos)
        << "the program's screen should be gone:\n" << all;
  }
  // Printing starts on the bottom row, as after a program that had a screen of its own.
  std::size_t done_row = 0;
  while (done_row < rows.size() && rows[done_row].find("keyecho done") == std::string::npos) ++done_row;
  EXPECT_GE(done_row, 20u) << all;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, ::testing::Values("xterm-256color", "tmux-256color", "screen"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Terminals that number their keys their own way, fed the bytes they send.
TEST(TerminalKeySequences, RxvtAndLinuxConsoleKeysArriveAsPcCodes) {
  const struct {
    const char* term;
    const char* bytes;
    std::string codes;
  } cases[] = {
      {"rxvt-unicode-256color", "\x1b[23~", Ext(0x54)},  // Shift-F1
      {"rxvt-unicode-256color", "\x1b[34~", Ext(0x5D)},  // Shift-F10
      {"rxvt-unicode-256color", "\x1b[11^", Ext(0x5E)},  // Ctrl-F1
      {"rxvt-unicode-256color", "\x1b[21^", Ext(0x67)},  // Ctrl-F10
      {"rxvt-unicode-256color", "\x1bOd", Ext(0x73)},    // Ctrl-Left
      {"rxvt-unicode-256color", "\x1bOc", Ext(0x74)},    // Ctrl-Right
      {"rxvt-unicode-256color", "\x1b\x1b[11~", Ext(0x68)},  // Alt-F1: Esc before F1
      {"rxvt-unicode-256color", "\x1b[7~", Ext(0x47)},   // Home
      {"rxvt-unicode-256color", "\x1b[8~", Ext(0x4F)},   // End
      {"linux", "\x1b[[A", Ext(0x3B)},                   // F1
      {"linux", "\x1b[[E", Ext(0x3F)},                   // F5
      {"linux", "\x1b[25~", Ext(0x56)},                  // Shift-F3
      {"linux", "\x1b[1~", Ext(0x47)},                   // Home
      {"linux", "\x1b[4~", Ext(0x4F)},                   // End
      {"linux", "\x7f", "08"},                           // Backspace
  };
  std::string term;
  std::unique_ptr<KeyEcho> echo;
  for (const auto& c : cases) {
    if (term != c.term) {
      term = c.term;
      echo = std::make_unique<KeyEcho>(term);
    }
    echo->tmux().SendBytes(c.bytes);
    echo->ExpectNext(c.codes, term + " " + std::string(c.bytes).substr(1));
  }
}

// The ways out other than the normal end: each leaves a usable terminal.
TEST(TerminalRestore, SignalsAndCrashesGiveTheTerminalBack) {
  const struct {
    const char* name;
    int signo;             // sent from outside; 0: typed word
    const char* word;      // typed to keyecho
    const char* exit_text;
    bool hangup_handler;
    const char* also;      // more text that must show afterwards
  } cases[] = {
      {"SIGTERM", SIGTERM, nullptr, "exit=143", true, nullptr},
      {"SIGHUP", SIGHUP, nullptr, "exit=129", true, nullptr},
      {"SIGINT from outside", SIGINT, nullptr, "exit=130", true, nullptr},
      {"crash", 0, "boom", "exit=139", false, nullptr},
      {"uncaught exception", 0, "throw", "exit=134", false, "keyecho threw on purpose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pid_file = dir.Path("pid"), hangup_file = dir.Path("hangup");
    Tmux::Options options;
    options.env = {{"KEYECHO_HANGUP_FILE", hangup_file}};
    // The inner sh replaces itself with keyecho, so its pid is keyecho's.
    Tmux tmux("sh -c " + ShellQuote("echo $$ > " + ShellQuote(pid_file) + "; exec " + ShellQuote(kKeyecho)) +
                  "; echo exit=$?; stty -a",
              options);
    ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
    if (c.signo != 0) {
      std::ifstream in(pid_file);
      pid_t pid = 0;
      ASSERT_TRUE(in >> pid);
      ASSERT_EQ(::kill(pid, c.signo), 0);
    } else {
      tmux.SendText(c.word);
    }
    ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Dump();
    const Tmux::Rows history = tmux.History();
    const std::string all = Joined(history);
    EXPECT_TRUE(AnyRowHas(history, c.exit_text)) << all;
    EXPECT_FALSE(AnyRowHas(history, "keyecho ready")) << all;
    EXPECT_NE(all.find(" icanon"), std::string::npos) << all;
    EXPECT_EQ(all.find("-icanon"), std::string::npos) << all;
    EXPECT_EQ(all.find("-echo "), std::string::npos) << all;
    EXPECT_EQ(all.find("-opost"), std::string::npos) << all;
    if (c.also) {
      EXPECT_TRUE(AnyRowHas(history, c.also)) << all;
    }
    EXPECT_EQ(std::ifstream(hangup_file).good(), c.hangup_handler);
  }
}

TEST(TerminalStart, RefusesWithAReasonWhenThereIsNoUsableTerminal) {
  const struct {
    const char* name;
    const char* term;
    bool unset_term;
    const char* redirect;
    const char* message;
  } cases[] = {
      {"no TERM", "xterm-256color", true, "", "keyecho: TERM is not set, so the kind of terminal is unknown"},
      {"unknown TERM", "no-such-terminal", false, "", "keyecho: the terminal type \"no-such-terminal\" is unknown here"},
      {"input not a terminal", "xterm-256color", false, " < /dev/null", "keyecho: this program needs a terminal"},
      {"output not a terminal", "xterm-256color", false, " > /dev/null", "keyecho: this program needs a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Tmux::Options options;
    options.term = c.term;
    options.cwd = dir.Path();
    if (c.unset_term) options.unset_env = {"TERM"};
    Tmux tmux("(" + ShellQuote(kKeyecho) + c.redirect + "); echo exit=$?; stty -a", options);
    ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Dump();
    const Tmux::Rows history = tmux.History();
    EXPECT_TRUE(AnyRowHas(history, c.message)) << Joined(history);
    EXPECT_TRUE(AnyRowHas(history, "exit=1")) << Joined(history);
    EXPECT_EQ(Joined(history).find("-icanon"), std::string::npos) << Joined(history);
  }
}

// Glyphs go out as UTF-8 when the locale says so or none is chosen at all (as in CI);
// a locale chosen as C or POSIX asks for ASCII, and gets the ASCII stand-ins.
TEST(TerminalScreen, GlyphsFollowTheLocaleAndShowWithoutAnyLocaleSet) {
  const std::string glyphs = "\xC9\xCD\xBB\xB0\xB1\xB2\x01\x02";
  const std::string ascii = "+-+###??";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const std::string& shown;
  } cases[] = {
      {"none chosen", {}, glyphs},
      {"LANG=C", {{"LANG", "C"}}, ascii},
      {"LANG=POSIX", {{"LANG", "POSIX"}}, ascii},
      {"LC_ALL=C over a UTF-8 LANG", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, ascii},
      {"LC_CTYPE=POSIX over a UTF-8 LANG", {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}}, ascii},
      {"an empty LC_ALL is none", {{"LANG", "C"}, {"LC_ALL", ""}}, ascii},
      {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}, glyphs},
      {"a UTF-8 locale that is not installed", {{"LANG", "xx_XX.UTF-8"}}, glyphs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tmux::Options options;
    options.env = c.env;
    if (c.env.empty()) options.unset_env = {"LANG"};
    Tmux tmux(ShellQuote(kKeyecho), options);
    ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
    EXPECT_EQ(tmux.CaptureCp437()[19].substr(0, 8), c.shown) << tmux.Dump();
  }
  Tmux::Options options;
  options.unset_env = {"LANG"};
  Tmux tmux(ShellQuote(kKeyecho), options);
  ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
  tmux.SendText("\u00E9");
  EXPECT_TRUE(tmux.WaitFor([](const Tmux::Rows& rows) { return rows[1].starts_with("n=1 last=82 "); })) << tmux.Dump();
}

TEST(TerminalScreen, StartingTooSmallShowsTheNoticeFirst) {
  Tmux::Options options;
  options.columns = 60;
  options.rows = 24;
  Tmux tmux(ShellQuote(kKeyecho), options);
  ASSERT_TRUE(tmux.WaitForText("This one has 60x24.")) << tmux.Dump();
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("keyecho ready")) << tmux.Dump();
  EXPECT_FALSE(AnyRowHas(tmux.Capture(), "columns"));
}

TEST(TerminalScreen, TooSmallShowsANoticeAndDropsKeysUntilResized) {
  KeyEcho echo("xterm-256color");
  echo.Expect({"a"}, "61");
  echo.tmux().Resize(70, 20);
  ASSERT_TRUE(echo.tmux().WaitForText("80 columns and 25 rows")) << echo.tmux().Dump();
  EXPECT_TRUE(echo.tmux().WaitForText("This one has 70x20."));
  echo.tmux().SendKeys({"b"});  // nobody can see what it would do
  echo.tmux().Resize(80, 25);
  ASSERT_TRUE(echo.tmux().WaitForText("keyecho ready")) << echo.tmux().Dump();
  EXPECT_FALSE(AnyRowHas(echo.tmux().Capture(), "80 columns"));
  EXPECT_EQ(echo.tmux().CaptureCp437()[19].substr(0, 3), "\xC9\xCD\xBB");
  echo.Expect({"c"}, "63");  // the second key seen, so "b" was dropped
  // Larger than 80x25: the screen stays at the top left.
  echo.tmux().Resize(100, 30);
  echo.Expect({"d"}, "64");
  const Tmux::Rows rows = echo.tmux().Capture();
  EXPECT_TRUE(rows[0].starts_with("keyecho ready"));
  EXPECT_EQ(echo.tmux().CaptureCp437()[19].substr(0, 3), "\xC9\xCD\xBB");
}

TEST(TerminalScreen, TheCommandInterpreterGetsAnOrdinaryTerminal) {
  TempDir dir;
  KeyEcho echo("xterm-256color", {{"KEYECHO_SHELL", "stty -a | tr ' ;' '\\n\\n' | grep -x icanon; echo in the shell; read answer"},
                                  {"KEYECHO_STDERR", "1"}},
               " 2> " + ShellQuote(dir.Path("stderr.txt")));
  echo.tmux().SendText("shell");
  ASSERT_TRUE(echo.tmux().WaitForText("in the shell")) << echo.tmux().Dump();
  EXPECT_TRUE(AnyRowHas(echo.tmux().Capture(), "icanon"));
  // The program's last screen is written out as plain text above the shell's output.
  EXPECT_TRUE(AnyRowHas(echo.tmux().Capture(), "keyecho ready"));
  // Ctrl-C belongs to the shell's command now, not to keyecho.
  echo.tmux().SendKeys({"C-c"});
  // "keyecho ready" is in the plain-text copy too: only the repaint clears the shell's
  // lines and draws the key count and the box row again.
  ASSERT_TRUE(echo.tmux().WaitFor([](const Tmux::Rows& rows) {
    return !AnyRowHas(rows, "in the shell") && rows[0].starts_with("keyecho ready") && rows[1].starts_with("n=") &&
           rows[19].starts_with("\u2554\u2550\u2557");
  })) << "repainted in full:\n" << echo.tmux().Dump();
  const Tmux::Rows rows = echo.tmux().Capture();
  EXPECT_EQ(echo.tmux().CaptureCp437()[19].substr(0, 3), "\xC9\xCD\xBB");
  // Still reading keys, and the five letters of "shell" were all it had seen.
  EXPECT_TRUE(rows[1].starts_with("n=5 last=6C ")) << echo.tmux().Dump();
  echo.SkipTo(5);
  echo.Expect({"Up"}, Ext(0x48));
  // Standard error, kept while the screen is up, arrives whole and in order.
  echo.tmux().SendText("quit");
  ASSERT_TRUE(echo.tmux().WaitForExit().has_value()) << echo.tmux().Dump();
  EXPECT_EQ(dir.Read("stderr.txt"), "keyecho wrote this to stderr\nkeyecho wrote this after the shell\n");
}

}  // namespace
}  // namespace quaylot::testing

#endif  // KEYECHO_BINARY
