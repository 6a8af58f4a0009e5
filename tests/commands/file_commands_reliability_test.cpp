// SPDX-License-Identifier: MIT
// A long seeded random run of the file commands on a generated board, with random
// answers and targets and real faults (missing and read-only directories, read-only
// files and lists, a directory whose names lead to /dev/full). After every step: no
// file has gone that a confirmed Erase or Clean did not remove, an entry is marked as
// moved only when its file left the directory, every present entry's file is there,
// and every list file on the board still loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "commands/erase_clean.h"
#include "commands/rename_copy.h"
#include "commands/sell_hurl.h"
#include "file_menu_fixture.h"
#include "platform/files.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::FileMenuTest;

constexpr int kSteps = 1500;
const std::vector<std::string> kAreas = {"a", "b", "c"};
// Directories that only typed targets reach, and their lists.
const std::vector<std::string> kListDirs = {"a", "b", "c", "sale", "t1", "full", "rolist", "rolist2"};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The name field of an entry, as the directory search matches it.
std::string NameOf(const std::string& line) { return Upper(TrimTrailingBlanks(line.substr(0, 12))); }

// Where every file's content is: content -> relative paths. Contents are unique per
// original file, so a content that vanishes is a file that was lost.
using Contents = std::map<std::string, std::set<std::string>>;

class ReliabilityTest : public FileMenuTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    console.keep_key_screens = false;
    rng.seed(GetParam());
    board.WriteConfig(kAreas);
    int id = 0;
    for (const std::string& area : kAreas) {
      std::vector<std::string> lines = {" Area " + area, " " + std::string(40, '-')};
      for (int i = 0; i < 8; ++i) {
        const std::string name = "F" + std::to_string(100 + id) + ".ZIP";
        lines.push_back(Entry(name, "file " + std::to_string(id)));
        if (i % 3 == 0) lines.push_back("  continued " + std::to_string(id));
        board.dir().Write(area + "/" + name, "content of " + name + std::string(static_cast<std::size_t>(id * 37 % 900), '.'));
        if (id % 7 == 3) chmod(board.Path(area + "/" + name).c_str(), 0444);
        names.push_back(name);
        ++id;
      }
      lines.push_back(Entry("NOTHERE" + area + ".ZIP", "missing"));
      board.WriteList(area, lines);
    }
    board.WriteList("sale", {" SALE"});
    board.dir().MakeDir("t1");
    board.dir().MakeDir("full");
    for (const std::string& name : names) fs::create_symlink("/dev/full", board.Path("full/" + name));
    for (const char* dir : {"rolist", "rolist2"}) {
      board.WriteList(dir, {" read-only list"});
      chmod(board.Path(std::string(dir) + "/FILES.BBS").c_str(), 0444);
    }
    for (const std::string& area : kAreas) fs::create_directory_symlink(board.Path(area), board.Path("link" + area));
    // Moves out of "c" and into it, and into "rolist2", are copies; the others renames.
    c_elsewhere = OnAnotherFileSystem("c") && OnAnotherFileSystem("rolist2");
    OpenArea("a");
  }

  template <typename T>
  T Pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  }
  bool Chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(rng) <= percent; }

  Contents Snapshot() const {
    Contents contents;
    // Into "c" where it lies on another file system, but not again through the links
    // the targets take.
    for (auto entry = fs::recursive_directory_iterator(board.dir().path(), fs::directory_options::follow_directory_symlink);
         entry != fs::recursive_directory_iterator(); ++entry) {
      if (entry.depth() == 0 && entry->path().filename().string().rfind("link", 0) == 0) {
        entry.disable_recursion_pending();
        continue;
      }
      if (!fs::is_regular_file(fs::symlink_status(entry->path()))) continue;
      const std::string name = entry->path().filename().string();
      if (name == "QLT.DAT" || Upper(name) == "FILES.BBS" || name[0] == '.') continue;
      const std::string relative = entry->path().string().substr(board.Path().size() + 1);
      contents[board.Read(relative)].insert(relative);
    }
    return contents;
  }
  // Contents held before the step by files named `name` (any case) in `dir`, or by any
  // file in `dir` when `name` is empty.
  static std::set<std::string> HeldIn(const Contents& contents, const std::string& dir, const std::string& name) {
    std::set<std::string> held;
    for (const auto& [content, paths] : contents)
      for (const std::string& path : paths) {
        const fs::path p(path);
        if (p.parent_path() == dir && (name.empty() || Upper(p.filename().string()) == Upper(name))) held.insert(content);
      }
    return held;
  }

  // What a move or a copy of the entry `line` to `target` may replace: a file of its
  // name there (another file that a rename gave the name, say), as a copy over it would.
  std::set<std::string> ReplacedIn(const Contents& before, const std::string& target, const std::string& line) const {
    const std::string path = !target.empty() && target[0] == '/' ? target : board.Path(target);
    for (const std::string& dir : kListDirs) {
      std::error_code error;
      if (dir != open_dir && fs::equivalent(path, board.Path(dir), error)) {
        return HeldIn(before, dir, line.substr(0, line.find(' ')));
      }
    }
    return {};
  }

  void OpenArea(const std::string& dir) {
    Open(dir);
    open_dir = dir;
  }
  void KeysForTarget(const std::string& target) {
    if (target.empty()) {
      console.Key(27);
      return;
    }
    for (int i = 0; i < 40; ++i) console.Extended(0x53);
    console.Type(target);
    console.Key(13);
  }
  std::string RandomTarget() {
    std::string lower = program.CurrentDir.str();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Pick(std::vector<std::string>{"b", "c", "t1", "sale", board.Path("t1"), "full", "rolist", "rolist2", "missing",
                                         "a/../nowhere", "link" + open_dir, open_dir + "/.", lower,
                                         board.Path(open_dir) + "/", "linkb", ""});
  }
  void AnswerYesNo(bool asks, bool yes) {
    if (!asks) return;
    if (yes) {
      console.Type(Chance(50) ? "Y" : "y");
    } else {
      const std::vector<std::vector<std::uint8_t>> no = {{'N'}, {13}, {27}, {0, 80}, {0, 0x59}};
      for (std::uint8_t key : Pick(no)) console.Key(key);
    }
  }

  void Step(int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const Contents before = Snapshot();
    const std::string dir_before = open_dir;
    const std::map<std::string, int> names_before = LinesPerName();
    const std::set<std::string> stale_before = StaleNames();
    std::set<std::string> may_go;  // contents a confirmed Erase or Clean may remove
    const std::int16_t n = program.ListView.Current;
    const std::string line = Line(n);
    const bool no_file = program.EntryInfo.NoFile[static_cast<std::size_t>(n)] == 1;
    const std::string size_before = SizeText(n);
    const bool in_sale = open_dir == "sale";
    bool read_only_dir = false;
    std::string what;

    const int action = std::uniform_int_distribution<int>(0, 99)(rng);
    if (action < 20) {
      // Mostly onto an entry whose file is there, so that the commands have work.
      std::vector<int> present;
      for (int i = 1; i <= program.ListView.LineCount; ++i)
        if (program.EntryInfo.NoFile[static_cast<std::size_t>(i)] == 0) present.push_back(i);
      const int to = !present.empty() && Chance(75)
                         ? Pick(present)
                         : std::uniform_int_distribution<int>(1, program.ListView.LineCount)(rng);
      what = "move to " + std::to_string(to);
      GoTo(to);
    } else if (action < 88) {
      read_only_dir = Chance(10);
      if (read_only_dir) chmod(board.Path(open_dir).c_str(), 0555);
      if (action < 32) {
        const bool yes = Chance(60);
        what = std::string("erase ") + (yes ? "yes" : "no");
        if (yes && !no_file) may_go = HeldIn(before, open_dir, line.substr(0, line.find(' ')));
        AnswerYesNo(!no_file, yes);
        EraseEntry(program);
      } else if (action < 52) {
        const bool yes = Chance(70);
        what = std::string("sell ") + (yes ? "yes" : "no");
        AnswerYesNo(!no_file && !in_sale, yes);
        SellEntry(program);
        if (yes && !no_file) may_go = ReplacedIn(before, "sale", line);
      } else if (action < 68) {
        const std::string target = RandomTarget();
        what = "hurl to '" + target + "'";
        if (!no_file) KeysForTarget(target);
        HurlEntry(program);
        if (!no_file) may_go = ReplacedIn(before, program.HurlTarget.str(), line);
      } else if (action < 78) {
        const std::string target = RandomTarget();
        what = "copy to '" + target + "'";
        if (!no_file) KeysForTarget(target);
        CopyEntry(program);
        if (!no_file) may_go = ReplacedIn(before, program.CopyTarget.str(), line);
      } else {
        const std::string other = Pick(names);
        const std::vector<std::string> choices = {"R" + std::to_string(1000 + step) + ".ZIP", other, "", "a/b.zip",
                                                  std::string(12, ' ')};
        const std::string name = Pick(choices);
        what = "rename to '" + name + "'";
        if (!no_file) {
          if (name.empty()) {
            console.Key(27);
          } else {
            for (int i = 0; i < 12; ++i) console.Extended(0x53);
            console.Type(name + "\r");
          }
        }
        RenameEntry(program);
      }
      if (read_only_dir) chmod(board.Path(open_dir).c_str(), 0755);
    } else if (action < 92) {
      // A new file arrives in an area that is not open, with its line.
      const std::string area = Pick(kAreas);
      const std::string name = "N" + std::to_string(1000 + step) + ".ZIP";
      what = "upload " + name + " to " + area;
      if (area != open_dir) {
        board.dir().Write(area + "/" + name, "uploaded " + name);
        const std::string list = board.Read(area + "/FILES.BBS");
        board.dir().Write(area + "/FILES.BBS", list + Entry(name, "uploaded") + "\r\n");
        names.push_back(name);
      }
    } else if (action < 98) {
      const std::string dir = Pick(std::vector<std::string>{"a", "b", "c", "sale"});
      what = "leave for " + dir;
      Leave();
      ASSERT_FALSE(program.ListChanged) << "a save failed";
      OpenArea(dir);
    } else {
      const bool yes = Chance(70);
      what = std::string("clean ") + (yes ? "yes" : "no");
      Leave();
      ASSERT_FALSE(program.ListChanged);
      ShowDirectoryMenu();
      if (yes) may_go = HeldIn(before, "sale", "");
      AnswerYesNo(true, yes);
      CleanFromDirectoryMenu(program);
      ASSERT_FALSE(program.Fatal);
      OpenArea(Pick(kAreas));
    }
    SCOPED_TRACE(what + ", now in " + open_dir);
    ASSERT_EQ(console.PendingKeys(), 0u) << "the command read fewer keys than it should";
    if (open_dir == dir_before) {
      CheckBoard(before, may_go, names_before, stale_before);
    } else {
      CheckBoard(before, may_go, {}, {});
    }
    CheckView();
    if (!no_file && (SizeText(n) == "SOLD       " || SizeText(n) == "HURLED     ") && SizeText(n) != size_before) {
      std::int16_t status = 0;
      const std::string name = line.substr(0, line.find(' '));
      EXPECT_FALSE(FindFile(program.files, FilePath::Entry(program.CurrentDir, name), status))
          << name << " is marked as moved but is still in its directory";
    }
  }

  // Names of present entries of the open list whose files are not in the directory.
  std::set<std::string> StaleNames() const {
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(board.Path(open_dir)))
      if (fs::is_regular_file(entry.path())) on_disk.insert(Upper(entry.path().filename().string()));
    std::set<std::string> stale;
    for (std::int16_t i = 1; i <= program.ListView.LineCount; ++i) {
      if (program.EntryInfo.NoFile[static_cast<std::size_t>(i)] != 0) continue;
      const std::string name = NameOf(Line(i));
      if (on_disk.count(name) == 0) stale.insert(name);
    }
    return stale;
  }
  std::map<std::string, int> LinesPerName() const {
    std::map<std::string, int> lines;
    for (std::int16_t i = 1; i <= program.ListView.LineCount; ++i) ++lines[NameOf(Line(i))];
    return lines;
  }

  void CheckBoard(const Contents& before, const std::set<std::string>& may_go,
                  const std::map<std::string, int>& names_before, const std::set<std::string>& stale_before) {
    const Contents after = Snapshot();
    for (const auto& [content, paths] : before) {
      if (after.count(content) == 0 && may_go.count(content) == 0)
        ADD_FAILURE() << "lost the file that was at " << *paths.begin();
    }
    // Every present entry of the open list has its file in the directory. A file moved
    // away and back has two lines; acting on one leaves the other showing the file, as
    // loaded, so only a name on one line counts.
    for (const std::string& name : StaleNames()) {
      const bool was_stale = stale_before.count(name) != 0;
      const bool had_two_lines = names_before.count(name) != 0 && names_before.at(name) > 1;
      EXPECT_TRUE(was_stale || had_two_lines) << name << " is shown as present but is not there";
    }
    // Every list file on the board still loads.
    for (const std::string& dir : kListDirs) {
      const std::string list = dir + "/FILES.BBS";
      if (!fs::is_regular_file(board.Path(list))) continue;
      std::string bytes = board.Read(list);
      if (loaded_lists[dir] == bytes) continue;  // loaded already as it stands
      loaded_lists[dir] = std::move(bytes);
      MemoryConsole quiet;
      Program check(quiet);
      check.Settings.ListFileName = "FILES.BBS";
      AllocateLineStore(check);
      StoreLine(check, board.DirText(dir) + std::string(40, ' '), 1);
      check.ListView.LineCount = 1;
      check.ListView.Current = 1;
      LoadList(check);
      EXPECT_TRUE(check.ListLoaded) << list << " no longer loads";
    }
  }

  void CheckView() {
    const ListViewRecord& view = program.ListView;
    EXPECT_LE(1, view.Top);
    EXPECT_LE(view.Top, view.Current);
    EXPECT_LE(view.Current, view.Bottom);
    EXPECT_LE(view.Bottom, view.LineCount);
    EXPECT_EQ(program.screen().WindowTop(), 7) << "the list window is not selected";
    EXPECT_EQ(program.screen().WindowBottom(), 21);
  }

  bool c_elsewhere = false;
  std::map<std::string, std::string> loaded_lists;
  std::mt19937 rng;
  std::vector<std::string> names;
  std::string open_dir;
};

TEST_P(ReliabilityTest, NoFileIsLostAndEveryListStillLoads) {
  for (int step = 0; step < kSteps && !HasFailure(); ++step) Step(step);
  // The run met the faults it was built for.
  const std::vector<std::string> notices = console.Notices();
  std::vector<const char*> met = {"ABORTING! Invalid file name/path....", "ABORTING! Moved back, not added",
                                  "ABORTING! The source cannot be moved"};
  if (c_elsewhere) {
    met.push_back("ABORTING! Copied, but not added");
    met.push_back("ABORTING! The source cannot be deleted");
  }
  for (const char* text : met) {
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                            [text](const std::string& notice) { return notice.find(text) != std::string::npos; }))
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReliabilityTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace quaylot
