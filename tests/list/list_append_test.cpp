// SPDX-License-Identifier: MIT
// Lines added at the end of a list, as Sell, Hurl and import add them, and taken back.
#include "list/list_append.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_limit.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class ListAppendTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", state.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }
  FilePath List() const { return FilePath::Entry(area.Path(), "SALE.LST"); }
  bool NoPendingCopy() const {
    return !fs::exists(state.Path("quaylot/pending")) || fs::is_empty(state.Path("quaylot/pending"));
  }

  FileServices files;
  TempDir area, state;
};

// The lines take the place of the list's end mark (Ctrl-Z bytes that end it), and start
// a line of their own; a stray mark, with the lines a Unix tool appended after it, stays.
TEST_F(ListAppendTest, LinesGoInPlaceOfTheEndMarkAndNothingElseIsCut) {
  struct Case {
    const char* what;
    bool exists;
    std::string before, after;
  };
  const std::string far = "A\x1a" + std::string(200, 'x');
  const std::vector<Case> cases = {
      {"no list", false, "", "new\r\n"},
      {"an empty list", true, "", "new\r\n"},
      {"lines", true, "old\r\n", "old\r\nnew\r\n"},
      {"an end mark", true, "old\r\n\x1a", "old\r\nnew\r\n"},
      {"a run of them", true, "old\r\n\x1a\x1a\x1a", "old\r\nnew\r\n"},
      {"an end mark inside a line", true, "old\x1a", "old\r\nnew\r\n"},
      {"a stray mark and an end mark", true, "old\r\n\x1ajunk\x1a", "old\r\n\x1ajunk\r\nnew\r\n"},
      {"a stray mark far back", true, far, far + "\r\nnew\r\n"},
      {"a last line without its end", true, "old", "old\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(area.Path("SALE.LST"));
    if (c.exists) area.Write("SALE.LST", c.before);
    const ListAppend result = AppendListLines(files, List(), {"new"});
    EXPECT_EQ(result.status, dos::kOk);
    EXPECT_FALSE(result.no_room);
    EXPECT_EQ(area.Read("SALE.LST"), c.after);
    EXPECT_TRUE(NoPendingCopy());
  }
}

TEST_F(ListAppendTest, AListWithoutRoomOrAnAppendThatFailsIsLeftAsItWas) {
  std::string full;
  for (int i = 0; i < 511; ++i) full += " line\r\n";
  area.Write("SALE.LST", full + " last\r\n");
  ListAppend result = AppendListLines(files, List(), {"new"});
  EXPECT_TRUE(result.no_room);
  EXPECT_EQ(area.Read("SALE.LST"), full + " last\r\n");

  const std::string before = std::string(900, 'x') + "\x1a";
  area.Write("SALE.LST", before);
  {
    testing::ScopedLimit limit(RLIMIT_FSIZE, 1000);
    result = AppendListLines(files, List(), {std::string(1200, 'n')});
  }
  EXPECT_EQ(result.status, dos::kFileTooLarge);  // named as the limit it is
  EXPECT_EQ(area.Read("SALE.LST"), before);
  EXPECT_TRUE(NoPendingCopy());
}

// A move that cannot finish takes its line back, and the end mark it replaced; not when
// another program added to the list since, nor a list that is no longer the one made.
TEST_F(ListAppendTest, UndoPutsTheOldEndBackWhileTheLinesAreLast) {
  area.Write("SALE.LST", "old\r\n\x1a");
  {
    ListLinesAppend append;
    ASSERT_EQ(append.Lock(files, List()), dos::kOk);
    ASSERT_EQ(append.Append({"new"}), dos::kOk);
    EXPECT_EQ(area.Read("SALE.LST"), "old\r\nnew\r\n");
    EXPECT_EQ(append.Undo(), dos::kOk);
    EXPECT_EQ(area.Read("SALE.LST"), "old\r\n\x1a");
  }
  {
    ListLinesAppend append;
    ASSERT_EQ(append.Lock(files, List()), dos::kOk);
    ASSERT_EQ(append.Append({"new"}), dos::kOk);
    ASSERT_EQ(std::system(("printf 'theirs\\r\\n' >> " + area.Path("SALE.LST")).c_str()), 0);
    EXPECT_EQ(append.Undo(), dos::kAccessDenied);
    EXPECT_EQ(area.Read("SALE.LST"), "old\r\nnew\r\ntheirs\r\n");
  }
  fs::remove(area.Path("SALE.LST"));
  {
    ListLinesAppend append;
    ASSERT_EQ(append.Lock(files, List()), dos::kOk);
    ASSERT_EQ(append.Append({"new"}), dos::kOk);
    EXPECT_EQ(append.Undo(), dos::kOk);
    EXPECT_FALSE(fs::exists(area.Path("SALE.LST"))) << "the list the append made goes";
  }
  EXPECT_TRUE(NoPendingCopy());
}

}  // namespace
}  // namespace quaylot
