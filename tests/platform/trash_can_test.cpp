// SPDX-License-Identifier: MIT
#include "platform/trash_can.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/files.h"
#include "support/other_file_system.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::OtherFileSystem;
using testing::ScopedEnvironment;
using testing::TempDir;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the next
// line already sees the bytes. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a command prints on its standard output; empty when it cannot run.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // The exit status is dropped; callers judge a command by its text alone.
    pclose(pipe);
  }
  return out;
}

// The order of the members matters: `data` takes its value from `home.Path`, so `home` has to be
// declared before it.
class HomeTrashTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(board.Path("area")); }
  TempDir board;
  TempDir home;
  ScopedEnvironment data{"XDG_DATA_HOME", home.Path("data")};
  FileServices files;
};

TEST_F(HomeTrashTest, AFileGoesIntoTheHomeTrashWithItsInfoAndComesBack) {
  // The blank also ends the escape: a hex escape takes in every hex digit that follows it.
  const std::string name = "F\x82 %1.ZIP";  // a CP437 byte, a blank, a percent sign
  WriteText(board.Path("area/" + name), "bytes");
  const FilePath path = FilePath::Entry(board.Path("area"), name);
  TrashedFile trashed;
  // Trashing takes two steps: after ReserveTrash the file is still in the area, and FinishTrash
  // moves it.
  ASSERT_EQ(ReserveTrash(files, path, trashed), dos::kOk);
  EXPECT_TRUE(fs::exists(board.Path("area/" + name)));  // reserved, not yet moved
  ASSERT_EQ(FinishTrash(trashed), dos::kOk);
  EXPECT_FALSE(fs::exists(board.Path("area/" + name)));
  EXPECT_EQ(trashed.file, home.Path("data/Trash/files/" + name));
  EXPECT_EQ(ReadText(trashed.file), "bytes");
  const std::string info = ReadText(home.Path("data/Trash/info/" + name + ".trashinfo"));
  // regex_match has to match the whole text, so an extra key or line would fail. In the path the
  // byte 0x82 becomes %82, the blank %20 and the percent sign %25, which with the "1" after it
  // reads %251; the slashes stay as they are.
  EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + board.Path("area") +
                                                "/F%82%20%251.ZIP\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
  struct stat st {};
  ASSERT_EQ(stat(home.Path("data/Trash/info").c_str(), &st), 0);
  // The mask leaves the permission bits: the owner alone may list or enter the directory.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A time of -1 sets no age limit, and false counts without removing, which is why the next call
  // finds the same file again, with the five bytes of "bytes".
  EXPECT_EQ(BoardTrash(files, {board.Path("area")}, -1, false).files, 1u);
  EXPECT_EQ(BoardTrash(files, {board.Path("area")}, -1, false).bytes, 5);
  EXPECT_EQ(BoardTrash(files, {home.Path()}, -1, false).files, 0u);  // only what came from the areas

  // A restore also removes the info file, so no entry is left for a file that is no longer in the
  // trash.
  ASSERT_EQ(RestoreFromTrash(files, trashed.file, trashed.info, path), dos::kOk);
  EXPECT_EQ(ReadText(board.Path("area/" + name)), "bytes");
  EXPECT_FALSE(fs::exists(trashed.info));
}

TEST_F(HomeTrashTest, NamesTakenInTheTrashOrBackHomeAreNotReplaced) {
  TrashedFile first, second;
  WriteText(board.Path("area/A.ZIP"), "first");
  ASSERT_EQ(ReserveTrash(files, FilePath::Entry(board.Path("area"), "A.ZIP"), first), dos::kOk);
  ASSERT_EQ(FinishTrash(first), dos::kOk);
  WriteText(board.Path("area/A.ZIP"), "second");
  ASSERT_EQ(ReserveTrash(files, FilePath::Entry(board.Path("area"), "A.ZIP"), second), dos::kOk);
  ASSERT_EQ(FinishTrash(second), dos::kOk);
  // The number goes after the whole name, extension included: A.ZIP is taken, so the second one
  // becomes A.ZIP.2.
  EXPECT_EQ(second.file, home.Path("data/Trash/files/A.ZIP.2"));
  EXPECT_EQ(ReadText(first.file), "first");
  // A new A.ZIP came meanwhile: the trashed one stays in the trash.
  WriteText(board.Path("area/a.zip"), "new");
  // The area holds a.zip and the restore asks for A.ZIP: names that differ only in case count as
  // the same, so it is refused.
  EXPECT_EQ(RestoreFromTrash(files, first.file, first.info, FilePath::Entry(board.Path("area"), "A.ZIP")),
            dos::kAccessDenied);
  EXPECT_EQ(ReadText(first.file), "first");
  EXPECT_EQ(ReadText(board.Path("area/a.zip")), "new");
}

TEST_F(HomeTrashTest, EmptyingTakesWhatIsOlderOrAll) {
  // Both files are trashed now; OLD.ZIP gets its age further down, when its info file is rewritten
  // with a date in 2001.
  for (const char* name : {"OLD.ZIP", "NEW.ZIP"}) {
    WriteText(board.Path(std::string("area/") + name), "12345");
    TrashedFile trashed;
    ASSERT_EQ(ReserveTrash(files, FilePath::Entry(board.Path("area"), name), trashed), dos::kOk);
    ASSERT_EQ(FinishTrash(trashed), dos::kOk);
  }
  // A file a desktop trashed from elsewhere is not the board's.
  WriteText(home.Path("data/Trash/files/desk.txt"), "mine");
  // Its date is as old as the one OLD.ZIP gets, so only its Path, outside the area, can keep it
  // from being removed.
  WriteText(home.Path("data/Trash/info/desk.txt.trashinfo"), "[Trash Info]\nPath=/home/u/desk.txt\nDeletionDate=2001-01-01T00:00:00\n");
  const std::string old_info = home.Path("data/Trash/info/OLD.ZIP.trashinfo");
  WriteText(old_info, "[Trash Info]\nPath=" + board.Path("area") + "/OLD.ZIP\nDeletionDate=2001-01-01T00:00:00\n");
  // One day in nanoseconds: 86,400 s times 1,000,000,000 is 86,400,000,000,000, too large for 32
  // bits, hence the LL.
  const std::int64_t day_ago = files.Now() - 86'400LL * 1'000'000'000;
  // OLD.ZIP, dated 2001, lies before the limit; NEW.ZIP was trashed a moment ago and stays.
  const TrashUse old = BoardTrash(files, {board.Path("area")}, day_ago, true);
  EXPECT_EQ(old.files, 1u);
  EXPECT_FALSE(fs::exists(home.Path("data/Trash/files/OLD.ZIP")));
  EXPECT_FALSE(fs::exists(old_info));
  EXPECT_TRUE(fs::exists(home.Path("data/Trash/files/NEW.ZIP")));
  // Without an age limit NEW.ZIP goes too; the count is 1 because OLD.ZIP has already gone and
  // desk.txt is not counted.
  EXPECT_EQ(BoardTrash(files, {board.Path("area")}, -1, true).files, 1u);
  EXPECT_FALSE(fs::exists(home.Path("data/Trash/files/NEW.ZIP")));
  EXPECT_TRUE(fs::exists(home.Path("data/Trash/files/desk.txt")));
}

TEST_F(HomeTrashTest, GioReadsTheTrash) {
  // system gives 0 only when the command ran and succeeded, so a missing program ends in a skip
  // and not in a failure.
  if (system("gio version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio is not installed (libglib2.0-bin)";
  if (system("dbus-run-session -- true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-run-session (dbus) for gio";
  WriteText(board.Path("area/GIO.ZIP"), "x");
  TrashedFile trashed;
  ASSERT_EQ(ReserveTrash(files, FilePath::Entry(board.Path("area"), "GIO.ZIP"), trashed), dos::kOk);
  ASSERT_EQ(FinishTrash(trashed), dos::kOk);
  // gio reads the trash through gvfs's daemon, on a session bus of its own here.
  const std::string listed =
      Output("XDG_DATA_HOME='" + home.Path("data") + "' dbus-run-session -- gio trash --list 2>/dev/null");
  // The listing above throws its error text away, so an empty one does not say why. This second
  // run keeps that text, and only "not supported" skips the test; any other empty listing fails
  // below.
  if (listed.empty() && Output("gio trash --list 2>&1").find("not supported") != std::string::npos) {
    GTEST_SKIP() << "gio cannot read a trash here: gvfs is not installed";
  }
  // A line of the listing is the trash URI, a tab and the path the file came from.
  EXPECT_NE(listed.find("trash:///GIO.ZIP\t" + board.Path("area") + "/GIO.ZIP"), std::string::npos) << listed;
}

// On a file system of its own the trash is at its top: .Trash/UID when .Trash is a real
// directory with the sticky bit, else .Trash-UID; never the home trash by a copy.
TEST(TopTrash, TheSharedTrashCountsOnlyWithTheStickyBitAndNoLink) {
  OtherFileSystem other(1 << 20, OtherFileSystem::Size::kExactly);
  if (!other.ok()) GTEST_SKIP() << other.why_not();
  TempDir home;
  ScopedEnvironment data{"XDG_DATA_HOME", home.Path("data")};
  // The trash directories are expected one level above the directory the tests write in.
  const fs::path top = fs::path(other.Path()).parent_path();
  const std::string uid = std::to_string(geteuid());
  FileServices files;
  // `where` is the trash directory a case should end up with, without its "files" part.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string where;
  };
  // It lies on the same file system and gets the sticky bit in the link case, so that being a link
  // is the only thing that rules .Trash out there.
  TempDir elsewhere(top);
  // The mode is set by a chmod of its own because create_directory is subject to the umask and
  // sets no sticky bit.
  const std::vector<Case> cases = {
      {"sticky", [&] { fs::create_directory(top / ".Trash"); chmod((top / ".Trash").c_str(), 01777); },
       (top / ".Trash" / uid).string()},
      {"not sticky", [&] { fs::create_directory(top / ".Trash"); chmod((top / ".Trash").c_str(), 0777); },
       (top / (".Trash-" + uid)).string()},
      {"a link", [&] { chmod(elsewhere.Path().c_str(), 01777); fs::create_directory_symlink(elsewhere.Path(), top / ".Trash"); },
       (top / (".Trash-" + uid)).string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with neither directory there. For a link, remove_all takes the link and
    // leaves its target.
    fs::remove_all(top / ".Trash");
    fs::remove_all(top / (".Trash-" + uid));
    c.prepare();
    WriteText(other.Path("T.ZIP"), "t");
    TrashedFile trashed;
    ASSERT_EQ(ReserveTrash(files, FilePath::Entry(other.Path(), "T.ZIP"), trashed), dos::kOk);
    ASSERT_EQ(FinishTrash(trashed), dos::kOk);
    EXPECT_EQ(trashed.file, c.where + "/files/T.ZIP");
    // Path= is relative to the top of the file system there.
    const std::string relative = fs::relative(other.Path("T.ZIP"), top).string();
    EXPECT_NE(ReadText(trashed.info).find("\nPath=" + relative + "\n"), std::string::npos) << ReadText(trashed.info);
    EXPECT_EQ(BoardTrash(files, {other.Path()}, -1, false).files, 1u);
    // Counting and then emptying both report one file: the trash at the top is found from the
    // area's path alone.
    EXPECT_EQ(BoardTrash(files, {other.Path()}, -1, true).files, 1u);
  }
  fs::remove_all(top / ".Trash");
  fs::remove_all(top / (".Trash-" + uid));
  // None of the three cases may have fallen back to the home trash.
  EXPECT_FALSE(fs::exists(home.Path("data/Trash/files")));
}

}  // namespace
}  // namespace quaylot
