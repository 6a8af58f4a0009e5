// SPDX-License-Identifier: MIT
// Loading real and hostile list files, saving them and loading them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "console/memory_console.h"
#include "support/board.h"

namespace quaylot {
namespace {

using testing::TestBoard;

// The test's oracle, from here to Saved: the rules of reading, storing and saving a
// line written out again on purpose, apart from the loader and the saver, so that a
// fault in their code cannot pass by agreeing with itself. Change them only when the
// rules change, never to follow the code.

// The lines of a list: CR LF, CR or LF end a line, a run of Ctrl-Z that ends the data is
// the end mark, any other Ctrl-Z is left out; a line is cut at 255; data without a line
// end still holds one (empty) line.
std::vector<std::string> DosLines(std::string_view data) {
  std::string bytes(data.substr(0, data.find_last_not_of('\x1a') + 1));
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\x1a'), bytes.end());
  std::vector<std::string> lines;
  std::size_t at = 0;
  do {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(std::string(bytes.substr(at, std::min<std::size_t>(end - at, 255))));
    at = end;
    if (at < bytes.size()) at += (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ? 2 : 1;
  } while (at < bytes.size());
  return lines;
}

bool IsColoured(std::string_view line) { return line.find('\x16') != std::string_view::npos; }

// How a line read from the file stands in the store.
std::string InStore(const std::string& read) {
  // A coloured line isn't padded, so its length survives up to 127: one of 200 bytes stands as its
  // first 127. Other short lines are filled with blanks to 126.
  return (IsColoured(read) ? read : PadRight(read, 126)).substr(0, 127);
}

// How a stored line is saved: a coloured line without its trailing blanks, another cut
// to 60 columns, or to 79 for a line that names no file.
std::string Saved(const std::string& stored, std::uint8_t no_file) {
  if (IsColoured(stored)) return TrimTrailingBlanks(stored);
  return stored.substr(0, no_file ? 79 : 60);
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AllocateLineStore(program);
    board.dir().MakeDir("area");
    program.Settings.ListFileName = "FILES.BBS";
  }

  bool Load() {
    // The store holds the area's line before a load and the list's lines after it, so this must be
    // done anew for each load.
    StoreLine(program, PadRight(board.DirText("area"), 40), 1);
    program.ListView.Current = 1;
    program.ListLoaded = false;
    LoadList(program);
    return program.ListLoaded;
  }

  struct Snapshot {
    std::vector<std::string> lines, sizes;
    std::vector<std::uint8_t> no_file;
  };
  // Copies the lines out, because the next load overwrites the store. The store counts from 1 and
  // the vectors from 0, so lines[i] is line i + 1.
  Snapshot Take() const {
    Snapshot s;
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
      s.lines.push_back(FetchLine(program, n));
      s.sizes.push_back(program.EntryInfo.SizeText[static_cast<std::size_t>(n)].str());
      s.no_file.push_back(program.EntryInfo.NoFile[static_cast<std::size_t>(n)]);
    }
    return s;
  }

  // Loads `bytes` as the list file, saves it, loads the saved file again: every line
  // must come back as the widths rule leaves it, and a second save changes nothing.
  void CheckRoundTrip(const std::string& bytes) {
    board.dir().Write("area/FILES.BBS", bytes);
    const std::vector<std::string> expected = DosLines(bytes);
    ASSERT_TRUE(Load());
    const Snapshot first = Take();
    ASSERT_EQ(first.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(first.lines[i], InStore(expected[i])) << "line " << i + 1;
      EXPECT_EQ(first.no_file[i] == 1, IsNonFileLine(expected[i]) || IsMissingMarker(first.sizes[i]))
          << "line " << i + 1;
    }

    // Nothing was edited, so the changed mark is set by hand; that the save clears it shows that
    // the save went through.
    program.ListChanged = true;
    SaveList(program);
    ASSERT_FALSE(program.ListChanged);
    const std::string saved = board.Read("area/FILES.BBS");
    std::vector<std::string> saved_lines = board.ReadLines("area/FILES.BBS");
    ASSERT_EQ(saved_lines.size(), first.lines.size());
    for (std::size_t i = 0; i < saved_lines.size(); ++i) {
      EXPECT_EQ(saved_lines[i], Saved(first.lines[i], first.no_file[i])) << "line " << i + 1;
    }

    ASSERT_TRUE(Load());
    const Snapshot second = Take();
    ASSERT_EQ(second.lines.size(), first.lines.size());
    for (std::size_t i = 0; i < second.lines.size(); ++i) {
      // Compared with the saved lines, not with the first load, since saving cuts text: a present
      // entry of 100 characters is stored whole, saved as 60 and comes back as those 60 filled up
      // to 126.
      EXPECT_EQ(second.lines[i], InStore(saved_lines[i])) << "line " << i + 1;
      EXPECT_EQ(second.sizes[i], first.sizes[i]) << "line " << i + 1;
    }
    program.ListChanged = true;
    SaveList(program);
    EXPECT_EQ(board.Read("area/FILES.BBS"), saved) << "a second save changes nothing";
  }

  TestBoard board;
  MemoryConsole console;
  Program program{console};
};

std::string ReadRealWorld(const std::string& name) {
  return testing::ReadFileBytes(std::filesystem::path(QUAYLOT_REALWORLD_DIR) / name);
}

TEST_F(RoundTripTest, RealListsComeBackAsTheWidthsRuleLeavesThem) {
  const std::vector<std::string> names = {
      "simple-lf-cp866-131-lines.bbs",
      "description-only-crlf-5-lines.bbs",
      "modern-pipe-continuation-cp866-lf.bbs",
      "modern-quoted-names-long-lines-crlf.bbs",
      "datastorm-section-headers-334-lines-crlf.lst",
      "liberty-continuations-long-lines-crlf.lst",
      "wonderland-padded-names-crlf.lst",
      "matrix-pipe-continuation-402-lines-excerpt-crlf.lst",
      "psychotronic-boxart-header-329-lines-excerpt-cp437-crlf.lst",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadRealWorld(name);
    ASSERT_FALSE(bytes.empty());
    // Every other listed file is on disk, so present and missing entries both occur.
    std::filesystem::remove_all(board.Path("area"));
    board.dir().MakeDir("area");
    int entry = 0, present = 0;
    std::set<std::string> made;
    for (const std::string& line : DosLines(bytes)) {
      if (IsNonFileLine(line)) continue;
      const std::string name_field = TrimTrailingBlanks(line.substr(0, 12));
      // Counts each entry and leaves out the even ones, so the 1st, 3rd and 5th can get a file. A
      // name with a NUL is left out, as the system call would end the name there.
      if (++entry % 2 == 0 || !IsPlainEntryName(name_field) || name_field.find('\0') != std::string::npos) continue;
      // Names differing only in case make one file. The size is the number of names so far, so the
      // files have 1, 2, 3 bytes and so on.
      if (made.insert(UpperCase(name_field)).second) board.WriteFile("area/" + name_field, made.size());
    }
    CheckRoundTrip(bytes);
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
      present += program.EntryInfo.NoFile[static_cast<std::size_t>(n)] == 0;
    }
    if (!made.empty()) {
      EXPECT_GT(present, 0);
    }
  }
}

TEST_F(RoundTripTest, RealListOfMoreThan512LinesIsRefusedUntouched) {
  const std::string bytes = ReadRealWorld("cdrom-headers-627-lines-cp437-crlf.bbs");
  ASSERT_GT(DosLines(bytes).size(), 512u);
  board.dir().Write("area/FILES.BBS", bytes);
  EXPECT_FALSE(Load());
  EXPECT_EQ(board.Read("area/FILES.BBS"), bytes);
}

TEST_F(RoundTripTest, HostileBytesLoadAndSaveWithoutLoss) {
  std::mt19937 random(1991);
  std::string binary(6000, '\0');
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  binary.erase(std::remove(binary.begin(), binary.end(), '\x1a'), binary.end());
  // Random bytes hold line ends often enough to stay under 512 lines; cut to be sure.
  while (DosLines(binary).size() > 500) binary.resize(binary.size() / 2);

  const std::string nul_line = std::string("NUL\0IN.ZIP  x\0y", 15);
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"binary", binary},
      {"NUL bytes", nul_line + "\r\n" + std::string(3, '\0') + "\r\n"},
      {"10,000-character lines", std::string(10000, 'L') + "\r\n" + " " + std::string(9999, 'f') + "\r\nEND"},
      {"CR only", "A.ZIP  one\rB.ZIP  two\r\r the end\r"},
      {"LF only", "A.ZIP  one\nB.ZIP  two\n\n the end\n"},
      {"mixed line ends", "A.ZIP  one\r\nB.ZIP  two\n\rC.ZIP\r\r\n end"},
      {"stray Ctrl-Z in a line", "A.ZIP  one\r\nB.ZIP\x1a read on\r\nC.ZIP\r\n"},
      {"stray Ctrl-Z first", "\x1a" "A.ZIP  one\r\n"},
      {"end mark", "A.ZIP  one\r\n\x1a\x1a\x1a"},
      {"end mark inside a line", "A.ZIP  one\x1a"},
      {"coloured line of 200 bytes", std::string(1, 22) + "\x01\x4f" + std::string(197, 'c') + "\r\n"},
  };
  board.WriteFile("area/A.ZIP", 5);
  board.WriteFile("area/NUL", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckRoundTrip(c.bytes);
  }
}

TEST_F(RoundTripTest, NameFieldsNeverReachOutsideTheDirectory) {
  board.dir().Write("SECRET.ZIP", "outside");
  // This file and .hidden exist, so a missing mark against their names shows that the names were
  // turned down, not that nothing was there.
  board.dir().Write("area/sub/FOO.ZIP", "below");
  board.dir().Write("area/.hidden", "hidden");
  const std::vector<std::string> names = {"../SECRET.ZIP", "..\\SECRET.ZI", "..", ".", "*.ZIP", "?OO.ZIP",
                                          "sub/FOO.ZIP", "sub\\FOO.ZIP", "/etc/passwd", ".hidden", "SUB"};
  std::string bytes;
  for (const std::string& name : names) bytes += PadRight(name, 13) + "description\r\n";
  CheckRoundTrip(bytes);
  for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
    EXPECT_TRUE(IsMissingMarker(program.EntryInfo.SizeText[static_cast<std::size_t>(n)])) << FetchLine(program, n);
  }
  EXPECT_EQ(board.Read("SECRET.ZIP"), "outside");
  EXPECT_EQ(board.Read("area/sub/FOO.ZIP"), "below");
  std::set<std::string> top;
  // Lists the board's top directory, so a file that loading or saving made there, outside the
  // area, would show up as an extra name.
  for (const auto& item : std::filesystem::directory_iterator(board.Path())) top.insert(item.path().filename());
  EXPECT_EQ(top, (std::set<std::string>{"SECRET.ZIP", "area"}));
}

}  // namespace
}  // namespace quaylot
