// SPDX-License-Identifier: MIT
// Names are matched without regard to case from kept directory listings and from the
// compact table a list is matched against: the exact spelling first, else the first in
// byte order, and whatever changes on disk between two look-ups, by Quaylot or by
// anyone else, the second one has to see it, in small directories and in large ones of
// which only the names asked are kept.
#include "platform/files_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_resolve.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using files_detail::FindCaseless;
using files_detail::kNameCacheSettle;
using files_detail::Want;
using testing::TempDir;
namespace fs = std::filesystem;

// Each file holds its own name, so reading it tells which spelling was opened.
void Put(const TempDir& temp, const std::string& relative) {
  temp.Write(relative, fs::path(relative).filename().string());
}

// What each way into a directory makes of one name: "" when nothing is found, the
// spelling on disk otherwise; the text reader gives the file's text or "#" and its code.
struct Seen {
  std::string find_file, text, table;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{FindFile '" << seen.find_file << "', TextReader '" << seen.text << "', DirectoryTable '" << seen.table
             << "'}";
}

Seen Look(FileServices& files, const std::string& dir, const std::string& name) {
  Seen seen;
  std::int16_t status = -1;
  if (const std::optional<FoundFile> found = FindFile(files, FilePath::Entry(dir, name), status)) {
    seen.find_file = found->name;
  }
  TextReader reader;
  if (const std::int16_t opened = reader.Open(files, FilePath::Entry(dir, name)); opened != dos::kOk) {
    seen.text = "#" + std::to_string(opened);
  } else if (!reader.ReadLine(seen.text)) {
    seen.text = "#read " + std::to_string(reader.Status());
  }
  DirectoryTable table;
  if (table.Read(files, dir) == dos::kOk) {
    if (const std::optional<FoundFile> found = table.Find(name)) seen.table = found->name;
  }
  return seen;
}

// The same name seen the same way by all three.
Seen All(const std::string& spelling) { return Seen{spelling, spelling, spelling}; }
// A file renamed keeps its text: the name it was made with.
Seen Renamed(const std::string& spelling, const std::string& made_as) { return Seen{spelling, made_as, spelling}; }
const Seen kNone{"", "#2", ""};

std::uint64_t Reads(FileServices& files) { return files.names().Stats().reads; }

// The newest of a directory's modification and change times, in nanoseconds.
std::int64_t NewestTime(const std::string& dir) {
  struct stat st {};
  EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
  const auto ns = [](const struct timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return std::max(ns(st.st_mtim), ns(st.st_ctim));
}

// Returns once the file system's clock has ticked since the last change made before the
// call (on this machine a few milliseconds at most): changes after it get later time
// stamps than any before it, as they would after the directories stood still for long.
void WaitForNextTick(const std::string& scratch_dir) {
  const std::string probe = scratch_dir + "/tick";
  auto touch = [&] {
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(unlink(probe.c_str()), 0);
  };
  touch();
  const std::int64_t first = NewestTime(scratch_dir);
  do {
    touch();
  } while (NewestTime(scratch_dir) == first);
}

// Changes in quick succession in directories made just now: what the disk says after
// each step, never what an earlier look-up saw.
TEST(NameCacheTest, ChangesInQuickSuccessionAreSeen) {
  FileServices files;
  TempDir temp;
  temp.MakeDir("area");
  const std::string area = temp.Path("area");
  const std::string dos_area = temp.Path("AREA");  // the directory too is found without case
  struct Step {
    const char* what;
    std::function<void()> change;
    Seen expected;
  };
  const std::vector<Step> steps = {
      {"nothing there yet", [] {}, kNone},
      {"foo.zip made", [&] { Put(temp, "area/foo.zip"); }, All("foo.zip")},
      {"the exact spelling made", [&] { Put(temp, "area/FOO.ZIP"); }, All("FOO.ZIP")},
      {"the exact spelling deleted", [&] { fs::remove(temp.Path("area/FOO.ZIP")); }, All("foo.zip")},
      {"renamed to Foo.Zip", [&] { fs::rename(temp.Path("area/foo.zip"), temp.Path("area/Foo.Zip")); },
       Renamed("Foo.Zip", "foo.zip")},
      {"fOO.zip made, later in byte order", [&] { Put(temp, "area/fOO.zip"); }, Renamed("Foo.Zip", "foo.zip")},
      {"FOO.zip made, first in byte order", [&] { Put(temp, "area/FOO.zip"); }, All("FOO.zip")},
      {"FOO.zip deleted", [&] { fs::remove(temp.Path("area/FOO.zip")); }, Renamed("Foo.Zip", "foo.zip")},
      {"Foo.Zip replaced by a directory",
       [&] {
         fs::remove(temp.Path("area/Foo.Zip"));
         temp.MakeDir("area/Foo.Zip");
       },
       All("fOO.zip")},
      {"fOO.zip renamed away", [&] { fs::rename(temp.Path("area/fOO.zip"), temp.Path("area/bar.zip")); },
       Seen{"", "#5", ""}},  // only the directory is left: no file, and no opening it
      {"the area renamed", [&] { fs::rename(area, temp.Path("old")); }, Seen{"", "#3", ""}},
      {"another area made", [&] { Put(temp, "Area/foo.zip"); }, All("foo.zip")},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(Look(files, dos_area, "FOO.ZIP"), step.expected) << "after: " << step.what;
  }
  // Renaming through the file services themselves, and asking again at once.
  EXPECT_EQ(RenameFile(files, FilePath::Entry(dos_area, "FOO.ZIP"), FilePath::Entry(dos_area, "Foo.Zap")), dos::kOk);
  EXPECT_EQ(Look(files, dos_area, "FOO.ZIP"), kNone);
  EXPECT_EQ(Look(files, dos_area, "FOO.ZAP"), Renamed("Foo.Zap", "foo.zip"));
  EXPECT_EQ(RenameFile(files, FilePath::Entry(dos_area, "FOO.ZAP"), FilePath::Entry(dos_area, "foo.zap")),
            dos::kAccessDenied);  // the same name but for case
  EXPECT_EQ(DeleteFile(files, FilePath::Entry(dos_area, "FOO.ZAP")), dos::kOk);
  EXPECT_EQ(Look(files, dos_area, "FOO.ZAP"), kNone);
}

// File services whose clock the test sets, over a tree of its own.
class StillTree : public ::testing::Test {
 protected:
  // The clock says that everything made so far has stood still for long; changes from
  // here on get later time stamps, as they would after such a wait.
  void LetSettle() {
    WaitForNextTick(temp.Path());
    now = WallClockNs() + kNameCacheSettle + 1'000'000'000;
  }

  std::int64_t now = 0;
  FileServices files{[this] { return now; }};
  TempDir temp;
};

// Areas of a few names, kept whole, or of more than a small directory has, of which
// only the names asked are kept.
class ChangingArea : public StillTree, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Fills every area folder made so far with the other names of the parameter.
  void Pad() {
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      const fs::path area = entry.path() / "area";
      if (!fs::is_directory(area)) continue;
      for (std::size_t i = 0; i < GetParam(); ++i) {
        const int fd = open((area / ("pad" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
      }
    }
  }
};

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, ChangingArea, ::testing::Values(0, files_detail::kNameCacheWhole + 1));

// Every directory below was read and kept before the change; each change must show.
TEST_P(ChangingArea, KeptNamesFollowEveryChange) {
  TempDir& t = temp;
  // One area for each scenario, each in a folder of its own so that replacing one area
  // leaves the others' parents as they were.
  Put(t, "case1/area/foo.zip");
  Put(t, "case2/area/foo.zip");
  Put(t, "case2/area/fOO.ZIP");
  Put(t, "case3/area/foo.zip");
  Put(t, "case4/area/foo.zip");
  Put(t, "case5/area/foo.zip");
  Put(t, "case6/area/Foo.zip");
  Put(t, "case6/area/foo.zip");
  t.MakeDir("case7/area");
  Put(t, "case8/area/foo.zip");
  Put(t, "case9/area/foo.zip");
  Put(t, "case9/targets/t9");
  fs::create_symlink("../targets/t9", t.Path("case9/area/Foo.Zip"));
  Put(t, "cwd_a/foo.zip");
  Put(t, "cwd_b/Foo.Zip");
  Pad();
  LetSettle();
  struct Scenario {
    const char* what;
    Seen before;
    std::function<void()> change;
    Seen after;
  };
  const std::vector<Scenario> scenarios = {
      {"a spelling first in byte order made", All("foo.zip"), [&] { Put(t, "case1/area/Foo.zip"); }, All("Foo.zip")},
      {"the first spelling deleted", All("fOO.ZIP"), [&] { fs::remove(t.Path("case2/area/fOO.ZIP")); }, All("foo.zip")},
      {"renamed to another case", All("foo.zip"),
       [&] { fs::rename(t.Path("case3/area/foo.zip"), t.Path("case3/area/fOo.zip")); }, Renamed("fOo.zip", "foo.zip")},
      {"renamed to another name", All("foo.zip"),
       [&] { fs::rename(t.Path("case4/area/foo.zip"), t.Path("case4/area/bar.zip")); }, kNone},
      {"the exact spelling made", All("foo.zip"), [&] { Put(t, "case5/area/FOO.ZIP"); }, All("FOO.ZIP")},
      {"the first spelling became a directory", All("Foo.zip"),
       [&] {
         fs::remove(t.Path("case6/area/Foo.zip"));
         t.MakeDir("case6/area/Foo.zip");
       },
       All("foo.zip")},
      {"made where nothing was", kNone, [&] { Put(t, "case7/area/foo.zip"); }, All("foo.zip")},
      {"the area itself replaced", All("foo.zip"),
       [&] {
         fs::rename(t.Path("case8/area"), t.Path("case8/old"));
         Put(t, "case8/Area/FOO.zip");
       },
       All("FOO.zip")},
      // The area holding the link does not change at all, only what the link points to.
      {"a link's file became a directory", Seen{"Foo.Zip", "t9", "Foo.Zip"},
       [&] {
         fs::remove(t.Path("case9/targets/t9"));
         t.MakeDir("case9/targets/t9");
       },
       All("foo.zip")},
  };
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const Scenario& s = scenarios[i];
    SCOPED_TRACE(s.what);
    const std::string dir = t.Path("case" + std::to_string(i + 1) + "/AREA");
    EXPECT_EQ(Look(files, dir, "FOO.ZIP"), s.before);
    // Asked again, the kept names answer without reading the directory.
    const std::uint64_t reads = Reads(files);
    EXPECT_EQ(Look(files, dir, "FOO.ZIP"), s.before);
    EXPECT_EQ(Reads(files), reads);
    s.change();
    EXPECT_EQ(Look(files, dir, "FOO.ZIP"), s.after);
  }
  // A relative path names whatever directory the process works in.
  const std::string cwd = fs::current_path().string();
  for (const auto& [dir, expected] :
       {std::pair{"cwd_a", "foo.zip"}, std::pair{"cwd_b", "Foo.Zip"}, std::pair{"cwd_a", "foo.zip"}}) {
    fs::current_path(t.Path(dir));
    std::string found;
    EXPECT_EQ(FindCaseless(files, "", "FOO.ZIP", Want::kRegular, found), dos::kOk);
    EXPECT_EQ(found, expected) << "working in " << dir;
    EXPECT_EQ(Look(files, "", "FOO.ZIP"), All(expected)) << "working in " << dir;
  }
  fs::current_path(cwd);
}

// Names are kept only of a directory that stood still for more than the settling time
// by both its modification and its change time.
TEST_F(StillTree, OnlySettledDirectoriesAreKept) {
  temp.MakeDir("area");
  temp.MakeDir("backdated");
  const std::string area = temp.Path("area");
  const std::string backdated = temp.Path("backdated");
  const struct timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, backdated.c_str(), long_ago, 0), 0);  // the change time is now
  struct Case {
    const char* what;
    std::string dir;
    std::int64_t now;
    std::uint64_t reads_for_three;
  };
  const std::int64_t changed = NewestTime(area);
  const std::vector<Case> cases = {
      {"changed just now", area, changed, 3},
      {"changed the settling time ago", area, changed + kNameCacheSettle, 3},
      {"stood still a moment longer", area, changed + kNameCacheSettle + 1, 1},
      {"modification time set back", backdated, NewestTime(backdated) + kNameCacheSettle / 2, 3},
  };
  for (const Case& c : cases) {
    now = c.now;
    const std::uint64_t reads = Reads(files);
    for (int i = 0; i < 3; ++i) {
      std::string found;
      EXPECT_EQ(FindCaseless(files, c.dir, "ABSENT", Want::kAny, found), dos::kFileNotFound);
    }
    EXPECT_EQ(Reads(files) - reads, c.reads_for_three) << c.what;
  }
}

// More directories than the cache keeps: it never holds more, and it still answers right
// for directories looked up before and after it was emptied.
TEST_F(StillTree, CacheStaysWithinItsBound) {
  constexpr int kMany = static_cast<int>(files_detail::kNameCacheDirectories) + 10;
  const std::string many = temp.Path("many");
  ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
  for (int i = 0; i < kMany; ++i) {
    const std::string dir = many + "/d" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const int fd = open((dir + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  LetSettle();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kMany; ++i) {
      std::string found;
      ASSERT_EQ(FindCaseless(files, many + "/d" + std::to_string(i), "F" + std::to_string(i), Want::kRegular, found),
                dos::kOk);
      ASSERT_EQ(found, "f" + std::to_string(i));
      ASSERT_LE(files.names().Stats().directories, files_detail::kNameCacheDirectories);
    }
  }
  EXPECT_GT(files.names().Stats().directories, 0u);
}

// Every spelling a name can have on disk: all lower case, all upper case, mixed, no
// letters, bytes outside ASCII (which have no case).
TEST(NameCacheTest, EverySpellingIsFoundAsOnDisk) {
  FileServices files;
  struct Case {
    std::vector<std::string> on_disk;
    std::string asked;
    std::string found;  // "" for none
  };
  const std::vector<Case> cases = {
      {{"foo.zip", "Foo.zip"}, "FOO.ZIP", "Foo.zip"},  // mixed case first in byte order
      {{"foo.zip", "Foo.zip"}, "foo.zip", "foo.zip"},  // the exact spelling wins
      {{"foo.zip", "Foo.zip"}, "Foo.zip", "Foo.zip"},
      {{"FOO.ZIP", "foo.zip"}, "Foo.Zip", "FOO.ZIP"},
      {{"FOO.ZIP", "foo.zip", "fOO.zip"}, "foo.ZIP", "FOO.ZIP"},
      {{"fOO.zip", "foo.zip"}, "FOO.ZIP", "fOO.zip"},
      {{"12345.678"}, "12345.678", "12345.678"},
      {{"foo.zip"}, "FOO.ZI", ""},
      {{"foo.zip"}, "FOO.ZIPX", ""},
      {{"caf\xe9.zip"}, "CAF\xe9.ZIP", "caf\xe9.zip"},
      {{"caf\xe9.zip"}, "CAF\xc9.ZIP", ""},  // no case outside ASCII
      {{"a-long-file-name.tar.gz"}, "A-LONG-FILE-NAME.TAR.GZ", "a-long-file-name.tar.gz"},
      {{"a-long-file-name.tar.gz"}, "A-LONG-FILE-NAME.TAR.GY", ""},
      // Mixed case by one letter at either end of the alphabet.
      {{"Zoo.zip"}, "ZOO.ZIP", "Zoo.zip"},
      {{"Aoo.zip"}, "AOO.ZIP", "Aoo.zip"},
      {{"zOO.ZIP"}, "ZOO.ZIP", "zOO.ZIP"},
      {{"aOO.ZIP"}, "AOO.ZIP", "aOO.ZIP"},
      // The characters beside the letters have no case either.
      {{"[@]{`}.zip"}, "[@]{`}.ZIP", "[@]{`}.zip"},
      {{"@.zip"}, "`.ZIP", ""},
      {{"[.zip"}, "{.ZIP", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    TempDir temp;
    for (const std::string& name : c.on_disk) Put(temp, "area/" + name);
    const Seen expected = c.found.empty() ? kNone : All(c.found);
    EXPECT_EQ(Look(files, temp.Path("AREA"), c.asked), expected);
  }
}

// A large directory keeps the spellings of the names asked in it and no others: each
// name costs one pass over the directory, the same name asked again none, and however
// many names are asked the cache stays small.
TEST_F(StillTree, LargeDirectoriesKeepOnlyTheNamesAsked) {
  constexpr int kFiles = static_cast<int>(files_detail::kNameCacheWhole) + 100;
  const std::string area = temp.Path("area");
  ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
  auto name = [](int i, bool upper) {
    std::string text = (upper ? "F" : "f") + std::to_string(i) + (upper ? ".ZIP" : ".zip");
    return text;
  };
  for (int i = 0; i < kFiles; ++i) {
    const int fd = open((area + "/" + name(i, false)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  LetSettle();
  auto find = [&](const std::string& asked, std::string& found) {
    return FindCaseless(files, area, asked, Want::kRegular, found);
  };
  // Two names a round: past the number of names asked that are kept.
  // Two names in turn: each read once.
  const std::uint64_t before = Reads(files);
  for (int turn = 0; turn < 4; ++turn) {
    std::string found;
    ASSERT_EQ(find(name(turn % 2, true), found), dos::kOk);
    EXPECT_EQ(found, name(turn % 2, false));
  }
  EXPECT_EQ(Reads(files), before + 2);
  const int asked = static_cast<int>(files_detail::kNameCacheAsked) / 2 + 3;
  for (int i = 0; i < asked; ++i) {
    SCOPED_TRACE(i);
    std::string found;
    std::uint64_t reads = Reads(files);
    ASSERT_EQ(find(name(2 + i * 7, true), found), dos::kOk);
    EXPECT_EQ(found, name(2 + i * 7, false));
    EXPECT_EQ(Reads(files), reads + 1);
    // Asked again, and an absent name asked twice: one more pass in all.
    reads = Reads(files);
    ASSERT_EQ(find(name(2 + i * 7, true), found), dos::kOk);
    EXPECT_EQ(found, name(2 + i * 7, false));
    EXPECT_EQ(find("ABSENT" + std::to_string(i), found), dos::kFileNotFound);
    EXPECT_EQ(find("ABSENT" + std::to_string(i), found), dos::kFileNotFound);
    EXPECT_EQ(Reads(files), reads + 1);
    EXPECT_LE(files.names().Stats().names, 2 * files_detail::kNameCacheAsked);
  }
  // A spelling first in byte order, made after the names were kept.
  Put(temp, "area/F7.zip");
  std::string found;
  ASSERT_EQ(find("f7.ZIP", found), dos::kOk);
  EXPECT_EQ(found, "F7.zip");
}

// The names a read table gives back, read from the directory again: those of the
// ordinary files it read, spelt as on disk; and a table taken from a listing answers
// from the listing alone.
TEST(NameCacheTest, TableNamesAndTakenListings) {
  FileServices files;
  TempDir temp;
  for (const char* name : {"lower.zip", "UPPER.ZIP", "Mixed.Zip", "mixed.zip", "gone.zip", ".hidden"}) {
    Put(temp, std::string("area/") + name);
  }
  temp.MakeDir("area/folder.zip");
  DirectoryTable table;
  ASSERT_EQ(table.Read(files, temp.Path("area")), dos::kOk);
  fs::remove(temp.Path("area/gone.zip"));
  Put(temp, "area/later.zip");
  std::vector<std::string> names = table.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Mixed.Zip", "UPPER.ZIP", "lower.zip", "mixed.zip"}));

  std::vector<DirectoryItem> items;
  ASSERT_EQ(ListDirectory(files, temp.Path("area"), items), dos::kOk);
  DirectoryTable taken;
  taken.Take(items);
  fs::remove_all(temp.Path("area"));  // no disk access from here on
  struct Case {
    const char* asked;
    const char* found;  // "" for none
  };
  for (const Case& c : {Case{"MIXED.ZIP", "Mixed.Zip"}, Case{"mixed.zip", "mixed.zip"}, Case{"upper.zip", "UPPER.ZIP"},
                        Case{"LATER.ZIP", "later.zip"}, Case{"FOLDER.ZIP", ""}, Case{".HIDDEN", ""}}) {
    SCOPED_TRACE(c.asked);
    const std::optional<FoundFile> found = taken.Find(c.asked);
    EXPECT_EQ(found ? found->name : "", c.found);
    if (found) {
      EXPECT_EQ(found->size, static_cast<std::int64_t>(std::string(c.found).size()));  // each holds its name
    }
  }
  EXPECT_EQ(taken.Size(), 5u);
}

}  // namespace
}  // namespace quaylot
