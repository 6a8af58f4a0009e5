// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "support/scoped_env.h"
#include "support/scoped_limit.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::Listing;
using testing::ScopedEnv;
using testing::ScopedLimit;
using testing::TempDir;
namespace fs = std::filesystem;

// stat follows links, so for a link this gives the mode of its target. The mask drops the file
// type and keeps the permission bits with setuid, setgid and sticky. When stat fails, the test is
// marked failed and the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The working directory belongs to the whole process. It is put back at the end of the test body,
// before the fixture's temporary directories are destroyed, so later tests don't start inside a
// removed directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// The lowest free descriptor: a descriptor limit at that number makes every open fail.
rlim_t LowestFreeDescriptor() {
  // dup hands out the lowest free number, and closing it frees that number again. RLIMIT_NOFILE is
  // one more than the highest number allowed: with 0 to 6 in use the probe is 7, and a limit of 7
  // leaves no number for a new descriptor.
  const int probe = dup(0);
  close(probe);
  return static_cast<rlim_t>(probe);
}

// A whole new text for a file, written in place as a list write writes it (made when
// missing).
std::int16_t WriteWhole(FileServices& files, const FilePath& path, std::string_view content) {
  FileLock lock;
  const std::int16_t status = lock.Acquire(files, path);
  // Only a missing file leads to a new one. A missing directory or a refused file returns its own
  // code, so nothing is made in those cases.
  if (status == dos::kFileNotFound) return CreateNewFile(files, path, content);
  if (status != dos::kOk) return status;
  // This has to come before ReadAll: a device such as /dev/full hands out zero bytes without end
  // and has no old text to read first.
  if (lock.IsDevice()) return lock.WriteDevice(content);
  std::string bytes;
  // The condition relies on dos::kOk being zero: any other code counts as true and is returned.
  if (const std::int16_t read = lock.ReadAll(bytes)) return read;
  // The old text goes in together with the new one. FileSizeLimitCutsWritesShort checks that the
  // file still holds the old text when the new one does not fit.
  return lock.Write(bytes, content).status;
}

// `temp` holds the files under test and `state` the program's own state. They are separate
// directories so that an exact Listing of `temp` is not disturbed by what is written under
// `state`.
class FilesTest : public ::testing::Test {
 protected:
  FileServices files;
  TempDir temp;
  TempDir state;
  // Must stay declared after `state`, whose path it takes, since members are constructed in order
  // of declaration. `files` is constructed before the variable is set.
  ScopedEnv state_home{"XDG_STATE_HOME", state.Path()};
  std::string Dir(std::string_view relative = "") const { return temp.Path(relative); }
};

// --- result codes from real faults --------------------------------------------------

TEST_F(FilesTest, OpenReportsMissingFileAndMissingPath) {
  temp.Write("area/present.txt", "x");
  struct Case {
    std::string dir, name;
    std::int16_t code;
  };
  const std::vector<Case> cases = {
      {Dir("area"), "absent.txt", dos::kFileNotFound},
      {Dir("area/gone"), "present.txt", dos::kPathNotFound},
      {Dir("nowhere/area"), "present.txt", dos::kPathNotFound},
      {Dir("area/present.txt"), "x", dos::kPathNotFound},  // a file where a directory should be
      {"Q:\\AREA", "present.txt", dos::kPathNotFound},     // unmapped drive
      {Dir("area"), "present.txt", dos::kOk},
  };
  // The Q case needs a drive without a mapping, so a value inherited from the environment is
  // removed before the loop uses it.
  unsetenv("QUAYLOT_DRIVE_Q");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " / " + c.name);
    ByteFile file;
    EXPECT_EQ(file.OpenRead(files, FilePath::Entry(c.dir, c.name)), c.code);
    EXPECT_EQ(file.IsOpen(), c.code == dos::kOk);
    TextReader reader;
    EXPECT_EQ(reader.Open(files, FilePath::Entry(c.dir, c.name)), c.code);
    // -1 is none of the expected codes, so the check below also proves that FindFile sets the
    // status when it succeeds, not just when it fails.
    std::int16_t status = -1;
    EXPECT_EQ(FindFile(files, FilePath::Entry(c.dir, c.name), status).has_value(), c.code == dos::kOk);
    EXPECT_EQ(status, c.code);
    // Only the unmapped drive is given as the cause of a path not found.
    EXPECT_EQ(UnmappedDrive(c.dir), c.dir[0] == 'Q' ? std::optional<char>('Q') : std::nullopt);
  }
  // The letter comes back in upper case however the path spells it.
  EXPECT_EQ(UnmappedDrive("q:\\area"), 'Q');
  {
    ScopedEnv mapped("QUAYLOT_DRIVE_Q", Dir());
    EXPECT_EQ(UnmappedDrive("Q:\\AREA"), std::nullopt);
  }
  // A directory that was there and is removed.
  temp.MakeDir("removed");
  DirectoryTable table;
  fs::remove(Dir("removed"));
  EXPECT_EQ(table.Read(files, Dir("removed")), dos::kPathNotFound);
  EXPECT_EQ(DeleteFile(files, FilePath::Entry(Dir("removed"), "x")), dos::kPathNotFound);
  ByteFile file;
  // Create makes the file but no directories above it, so a missing directory is reported and not
  // filled in.
  EXPECT_EQ(file.Create(files, FilePath::Entry(Dir("removed"), "x")), dos::kPathNotFound);
}

TEST_F(FilesTest, ReadOnlyFilesAreRefusedEvenForRoot) {
  temp.Write("ro.zip", "keep");
  // The kernel lets root write whatever the permission bits say. When the tests run as root, these
  // refusals must therefore come from the file services looking at the mode themselves.
  ASSERT_EQ(chmod(Dir("ro.zip").c_str(), 0444), 0);
  const FilePath path = FilePath::Entry(Dir(), "RO.ZIP");

  ByteFile file;
  EXPECT_EQ(file.OpenExisting(files, path), dos::kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Create(files, path), dos::kAccessDenied);
  EXPECT_EQ(DeleteFile(files, path), dos::kAccessDenied);
  EXPECT_EQ(WriteWhole(files, path, "new"), dos::kAccessDenied);
  EXPECT_EQ(temp.Read("ro.zip"), "keep");

  // Reading is allowed.
  EXPECT_EQ(file.OpenRead(files, path), dos::kOk);
  char bytes[8];
  // Eight bytes are asked for and the file has four. A short read at the end of a file is a
  // success: the count is 4, the status kOk and `failed` false.
  const ByteCount read = file.Read(bytes, sizeof bytes);
  EXPECT_EQ(read.bytes, 4u);
  EXPECT_EQ(read.status, dos::kOk);
  EXPECT_FALSE(read.failed);
}

// Opening, writing or deleting a directory gives access denied, as its name does exist. The search
// counts ordinary files only, so for the same name it reports file not found. Callers see two
// different codes for one path.
TEST_F(FilesTest, DirectoriesAreNoFiles) {
  temp.MakeDir("sub");
  const FilePath path = FilePath::Entry(Dir(), "sub");
  ByteFile file;
  EXPECT_EQ(file.OpenRead(files, path), dos::kAccessDenied);
  EXPECT_EQ(file.OpenExisting(files, path), dos::kAccessDenied);
  EXPECT_EQ(file.Create(files, path), dos::kAccessDenied);
  EXPECT_EQ(DeleteFile(files, path), dos::kAccessDenied);
  EXPECT_EQ(WriteWhole(files, path, "x"), dos::kAccessDenied);
  TextReader reader;
  EXPECT_EQ(reader.Open(files, path), dos::kAccessDenied);
  std::int16_t status = -1;
  EXPECT_FALSE(FindFile(files, path, status));
  EXPECT_EQ(status, dos::kFileNotFound);
  EXPECT_TRUE(fs::is_directory(Dir("sub")));
}

TEST_F(FilesTest, RunningOutOfDescriptorsGivesFour) {
  temp.Write("a.txt", "x");
  const FilePath path = FilePath::Entry(Dir(), "A.TXT");  // through the case-insensitive search too
  // The codes are collected under the limit and checked after it is lifted, because reading a.txt
  // back needs a descriptor itself.
  std::int16_t open_read, open_existing, create, text, table_read, replace;
  {
    ScopedLimit limit(RLIMIT_NOFILE, LowestFreeDescriptor());
    ByteFile file;
    open_read = file.OpenRead(files, FilePath::Entry(Dir(), "a.txt"));
    open_existing = file.OpenExisting(files, path);
    create = file.Create(files, FilePath::Entry(Dir(), "new.txt"));
    TextReader reader;
    text = reader.Open(files, path);
    DirectoryTable table;
    table_read = table.Read(files, Dir());
    replace = WriteWhole(files, FilePath::Entry(Dir(), "a.txt"), "y");
  }
  EXPECT_EQ(open_read, dos::kTooManyOpenFiles);
  EXPECT_EQ(open_existing, dos::kTooManyOpenFiles);
  EXPECT_EQ(create, dos::kTooManyOpenFiles);
  EXPECT_EQ(text, dos::kTooManyOpenFiles);
  EXPECT_EQ(table_read, dos::kTooManyOpenFiles);
  EXPECT_EQ(replace, dos::kTooManyOpenFiles);
  EXPECT_EQ(temp.Read("a.txt"), "x");
}

TEST_F(FilesTest, FullDiskIsReportedByEveryWriter) {
  // Every write to /dev/full fails with "no space left", which gives a full disk without filling
  // one. The link's name is in lower case, so FULL.DAT also has to be found by the caseless
  // search.
  ASSERT_EQ(symlink("/dev/full", Dir("full.dat").c_str()), 0);
  temp.Write("source.bin", std::string(20000, 'x'));
  const FilePath full = FilePath::Entry(Dir(), "FULL.DAT");

  ByteFile out;
  ASSERT_EQ(out.Create(files, full), dos::kOk);
  const ByteCount written = out.Write("abc", 3);
  // A full disk shows as a short count with a status, here 0 of 3 bytes, and not as `failed`. A
  // caller that looks at `failed` alone would miss it.
  EXPECT_EQ(written.bytes, 0u);
  EXPECT_EQ(written.status, dos::kDiskFull);
  EXPECT_FALSE(written.failed);

  // copy_file_range refuses a device; the fallback must still see the full disk and
  // never report it as the end of the source.
  ByteFile in;
  ASSERT_EQ(in.OpenRead(files, FilePath::Entry(Dir(), "source.bin")), dos::kOk);
  const ByteCount moved = in.CopyTo(out, 8192);
  // CopyTo differs from Write here. Its callers take 0 bytes without `failed` as the end of the
  // source, so a destination that takes nothing has to set `failed`, or the copy would look
  // complete.
  EXPECT_TRUE(moved.failed);
  EXPECT_EQ(moved.status, dos::kDiskFull);
  // The source stays where it was although its bytes may already have been read into a buffer: the
  // position counts what reached the destination.
  EXPECT_EQ(in.Position(), 0);

  EXPECT_EQ(WriteWhole(files, full, "line\r\n"), dos::kDiskFull);
  // The write went through the link. Had the writer put a new file in its place, this would no
  // longer be a link.
  EXPECT_EQ(fs::read_symlink(Dir("full.dat")), "/dev/full");
}

TEST_F(FilesTest, FileSizeLimitCutsWritesShort) {
  temp.Write("source.bin", std::string(5000, 's'));
  temp.Write("list.txt", "old list\r\n");
  ByteCount written, first_copy, second_copy;
  std::int16_t replace, made;
  {
    // With this limit the kernel takes a write up to offset 1000 and refuses one that starts
    // there. It also raises SIGXFSZ on such a refusal, whose default action ends the process, so
    // the signal must not be left at its default.
    ScopedLimit limit(RLIMIT_FSIZE, 1000);
    ByteFile out;
    ASSERT_EQ(out.Create(files, FilePath::Entry(Dir(), "out.bin")), dos::kOk);
    const std::string block(3000, 'w');
    written = out.Write(block.data(), block.size());

    ByteFile in, copy;
    ASSERT_EQ(in.OpenRead(files, FilePath::Entry(Dir(), "source.bin")), dos::kOk);
    ASSERT_EQ(copy.Create(files, FilePath::Entry(Dir(), "copy.bin")), dos::kOk);
    // The first copy moves 1000 of the 5000 bytes and is merely short. The second starts at offset
    // 1000, can place nothing, and so must fail rather than return 0 bytes, which would read as
    // the end of the source.
    first_copy = in.CopyTo(copy, 8192);
    second_copy = in.CopyTo(copy, 8192);

    // The old list has 10 bytes and fits the limit, the new text of 4000 does not. One call has a
    // file to preserve and the other has none, so each must leave the directory as it was.
    replace = WriteWhole(files, FilePath::Entry(Dir(), "list.txt"), std::string(4000, 'n'));
    made = WriteWhole(files, FilePath::Entry(Dir(), "new.txt"), std::string(4000, 'a'));
  }
  // A file-size limit is told apart from a full disk, and cuts the write short as one does.
  EXPECT_EQ(written.bytes, 1000u);
  EXPECT_EQ(written.status, dos::kFileTooLarge);
  EXPECT_FALSE(written.failed);
  EXPECT_EQ(first_copy.bytes, 1000u);  // short: the destination took no more
  EXPECT_EQ(first_copy.status, dos::kFileTooLarge);
  EXPECT_FALSE(first_copy.failed);
  EXPECT_TRUE(second_copy.failed);
  EXPECT_EQ(second_copy.status, dos::kFileTooLarge);
  EXPECT_EQ(temp.Read("copy.bin"), std::string(1000, 's'));

  // The old list file is whole, no new one is made in part, and no temporary file is
  // left behind.
  EXPECT_EQ(replace, dos::kFileTooLarge);
  EXPECT_EQ(temp.Read("list.txt"), "old list\r\n");
  EXPECT_EQ(made, dos::kFileTooLarge);
  EXPECT_EQ(Listing(Dir()), (std::vector<std::string>{"copy.bin", "list.txt", "out.bin", "source.bin"}));
  // is_empty throws when the directory does not exist, so this line also needs the pending
  // directory to have been made.
  EXPECT_TRUE(fs::is_empty(state.Path("quaylot/pending")));
}

// --- names --------------------------------------------------------------------------

TEST_F(FilesTest, NamesMatchWithoutRegardToCaseExactSpellingFirst) {
  // Three files whose names differ in case alone need a case-sensitive file system under the
  // temporary directory.
  temp.Write("Files/Util/foo.zip", "lower");
  temp.Write("Files/Util/FOO.ZIP", "upper");
  temp.Write("Files/Util/Foo.Zip", "mixed");
  temp.Write("Files/Util/only.arj", "only");
  struct Case {
    std::string name, found;
  };
  // For fOO.zIP all three foo files match without case. Upper-case letters have lower byte values
  // than lower-case ones, so the order is FOO.ZIP, Foo.Zip, foo.zip and the first is taken.
  const std::vector<Case> cases = {
      {"foo.zip", "foo.zip"}, {"FOO.ZIP", "FOO.ZIP"}, {"Foo.Zip", "Foo.Zip"},
      {"fOO.zIP", "FOO.ZIP"},  // no exact spelling: the first in byte order
      {"ONLY.ARJ", "only.arj"}, {"only.arj   ", "only.arj"},  // the blanks of a name field
  };
  DirectoryTable table;
  ASSERT_EQ(table.Read(files, Dir("FILES\\util")), dos::kOk);
  EXPECT_EQ(table.Size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t status = -1;
    const auto found = FindFile(files, FilePath::Entry(Dir("FILES\\UTIL"), c.name), status);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, c.found);
    // The table and the single look-up are two ways to the same answer and must agree on the
    // spelling chosen, not just on whether there is a match.
    const auto from_table = table.Find(c.name);
    ASSERT_TRUE(from_table);
    EXPECT_EQ(from_table->name, c.found);
    EXPECT_EQ(from_table->size, found->size);
    ByteFile file;
    ASSERT_EQ(file.OpenRead(files, FilePath::Entry(Dir("files/UTIL"), c.name)), dos::kOk);
    EXPECT_EQ(file.Size(), static_cast<std::int64_t>(temp.Read("Files/Util/" + c.found).size()));
  }
  EXPECT_FALSE(table.Find("foo.arj"));
}

TEST_F(FilesTest, DirectorySearchFindsOrdinaryFilesOnly) {
  temp.Write("area/plain.zip", "12345");
  temp.Write("area/.hidden", "h");
  temp.MakeDir("area/subdir.zip");
  temp.MakeDir("area/ZIPDIR");
  temp.Write("area/zipdir", "a file beside a directory of that name");
  ASSERT_EQ(symlink("plain.zip", Dir("area/link.zip").c_str()), 0);
  ASSERT_EQ(symlink("subdir.zip", Dir("area/dirlink").c_str()), 0);

  // 5 March 1991, 14:30:15 local time.
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so 91 and 2 stand for March 1991. The -1
  // in tm_isdst lets mktime work out daylight saving time, without which the hour could be off by
  // one.
  local.tm_year = 91;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 30;
  local.tm_sec = 15;
  local.tm_isdst = -1;
  // The first entry is the access time and the second the modification time, which is the one the
  // search reports.
  const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir("area/plain.zip").c_str(), times, 0), 0);

  DirectoryTable table;
  ASSERT_EQ(table.Read(files, Dir("area")), dos::kOk);
  // Seven entries are on disk. The hidden file, the two directories and the link to a directory
  // are left out, while a link to an ordinary file counts as one.
  EXPECT_EQ(table.Size(), 3u);  // plain.zip, link.zip, zipdir
  // The name *.zip is not a pattern here: it finds nothing although plain.zip and link.zip would
  // match it. The hidden file stays unfound even when its exact name is given.
  for (const char* name : {"subdir.zip", "dirlink", ".hidden", ".HIDDEN", ".", "..", "*.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(table.Find(name));
    std::int16_t status = -1;
    EXPECT_FALSE(FindFile(files, FilePath::Entry(Dir("area"), name), status));
    EXPECT_EQ(status, dos::kFileNotFound);
  }
  std::int16_t status = -1;
  for (auto found : {table.Find("PLAIN.ZIP"), FindFile(files, FilePath::Entry(Dir("area"), "PLAIN.ZIP"), status)}) {
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, 5);
    EXPECT_EQ(found->time.year, 1991);
    EXPECT_EQ(found->time.month, 3);
    EXPECT_EQ(found->time.day, 5);
    EXPECT_EQ(found->time.hour, 14);
    EXPECT_EQ(found->time.minute, 30);
    EXPECT_EQ(found->time.second, 15);
  }
  ASSERT_TRUE(table.Find("LINK.ZIP"));
  // 5 is the size of plain.zip. The link's own text, "plain.zip", is 9 bytes long, so the size
  // comes from the file it leads to.
  EXPECT_EQ(table.Find("LINK.ZIP")->size, 5);
  // ZIPDIR is a directory, zipdir a file: the search for ZIPDIR finds the file.
  ASSERT_TRUE(table.Find("ZIPDIR"));
  EXPECT_EQ(table.Find("ZIPDIR")->name, "zipdir");

  // A file removed after the read is not found.
  fs::remove(Dir("area/plain.zip"));
  // The table was read while the file was still there, so Find has to check a match on disk before
  // giving it back. A table filled by Take, in contrast, answers from its listing.
  EXPECT_FALSE(table.Find("plain.zip"));
}

TEST_F(FilesTest, NewFilesGetTheNameAsGivenAndExistingOnesAreNotDoubled) {
  temp.Write("area/old.zip", "old contents");
  ByteFile file;
  ASSERT_EQ(file.Create(files, FilePath::Entry(Dir("AREA"), "New.Zip")), dos::kOk);
  ASSERT_EQ(file.Close(), dos::kOk);
  // OLD.ZIP matches old.zip, so Create opens and empties that file and its spelling on disk stays.
  // Making OLD.ZIP beside it would leave two files that are one name to the caseless search.
  ASSERT_EQ(file.Create(files, FilePath::Entry(Dir("AREA"), "OLD.ZIP")), dos::kOk);
  EXPECT_EQ(file.Write("x", 1).bytes, 1u);
  ASSERT_EQ(file.Close(), dos::kOk);
  ASSERT_EQ(WriteWhole(files, FilePath::Entry(Dir("area"), "LIST.TXT"), "list"), dos::kOk);
  ASSERT_EQ(WriteWhole(files, FilePath::Entry(Dir("area"), "Old.Zip"), "y"), dos::kOk);
  EXPECT_EQ(Listing(Dir("area")), (std::vector<std::string>{"LIST.TXT", "New.Zip", "old.zip"}));
  EXPECT_EQ(temp.Read("area/old.zip"), "y");
  // The mask is fixed so that the expected mode does not depend on who runs the tests: 0666
  // without the bits of 022 gives 0644. It is put back at once because it belongs to the whole
  // process.
  const mode_t mask = umask(022);
  ASSERT_EQ(WriteWhole(files, FilePath::Entry(Dir("area"), "NEW.LST"), "list"), dos::kOk);
  umask(mask);
  EXPECT_EQ(ModeOf(Dir("area/NEW.LST")), 0644u);  // as any new file, not the temporary's 0600
}

// A directory link is followed when root or our own user made it, or when it leads to a
// directory of its maker's; another user's link to someone else's directory is refused.
TEST_F(FilesTest, DirectoryLinksAreFollowedOnlyUnderTheOwnerRule) {
  struct Case {
    const char* what;
    uid_t link_owner, target_owner;
    bool followed;
  };
  // The child below runs under this id. It differs from both other ordinary owners, 4242 and 4244,
  // so a link is "our own" in the second case alone. Giving files to other ids and changing to
  // this one needs root.
  constexpr uid_t kUs = 4243;
  const std::vector<Case> cases = {
      {"root's link", 0, 4244, true},
      {"our own link", kUs, 4244, true},
      {"a link to its maker's directory", 4242, 4242, true},
      {"another user's link to someone else's", 4242, 4244, false},
  };
  // The child must be able to pass through the temporary directory, or every case would be refused
  // for lack of permission and not by the owner rule.
  ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir("target"));
    fs::remove(Dir("link"));
    temp.MakeDir("target");
    ASSERT_EQ(chown(Dir("target").c_str(), c.target_owner, c.target_owner), 0);
    fs::create_symlink(Dir("target"), Dir("link"));
    // lchown changes the link itself. chown would follow it and change the owner of the target,
    // which was set just above.
    ASSERT_EQ(lchown(Dir("link").c_str(), c.link_owner, c.link_owner), 0);
    // A process that gives up root with setuid cannot take it back, so each case does so in a
    // child and the test keeps its rights for the next one.
    const pid_t child = fork();
    if (child == 0) {
      // The group goes first: once the user id is no longer root, setgid to another group is
      // refused. Exit code 3 tells a failed change of ids from a refused link, which gives 1.
      if (setgid(kUs) != 0 || setuid(kUs) != 0) _exit(3);
      // _exit skips the exit handlers, and the destructors don't run, so the child does not remove
      // the temporary directory the parent still uses.
      _exit(DirectoryExists(files, Dir("link")) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
  }
}

TEST_F(FilesTest, DrivesMapToHostDirectories) {
  temp.Write("board/Files/Util/pkzip.exe", "zip");
  ScopedEnv drive("QUAYLOT_DRIVE_C", Dir("board"));
  // Besides case and slashes, these cover a doubled separator, a "." part, a separator at the end,
  // and C:FILES without a separator after the colon, which starts at the drive's directory like
  // C:\FILES.
  for (const char* dir : {"C:\\FILES\\UTIL", "c:/files/util", "C:\\\\FILES\\.\\UTIL\\", "C:FILES\\UTIL"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(DirectoryExists(files, dir));
    std::int16_t status = -1;
    const auto host = HostPath(files, FilePath::Entry(dir, "PKZIP.EXE"), status);
    ASSERT_TRUE(host);
    EXPECT_EQ(status, dos::kOk);
    // equivalent compares the files themselves and not their path texts, so HostPath is free to
    // spell the path in another way.
    EXPECT_TRUE(fs::equivalent(*host, Dir("board/Files/Util/pkzip.exe")));
  }
  EXPECT_FALSE(DirectoryExists(files, "C:\\FILES\\NONE"));
  // D: counts as unmapped here, which needs QUAYLOT_DRIVE_D to be unset in the environment of the
  // test.
  EXPECT_FALSE(DirectoryExists(files, "D:\\FILES"));
  std::int16_t status = -1;
  EXPECT_FALSE(HostPath(files, FilePath::Entry("D:\\FILES", "X"), status));
  EXPECT_EQ(status, dos::kPathNotFound);
  // A new file's host path keeps the name as given.
  const auto host = HostPath(files, FilePath::Path("C:\\FILES\\UTIL\\NEW.TXT"), status);
  // The file does not exist, yet there is a host path: its directory is enough. An unmapped drive,
  // as just above, leaves no directory to put the name in.
  ASSERT_TRUE(host);
  EXPECT_EQ(fs::path(*host).filename(), "NEW.TXT");
}

TEST_F(FilesTest, RelativePathsStartAtTheCurrentDirectory) {
  temp.Write("work/bbs/files/a.zip", "a");
  temp.Write("work/sale/b.zip", "b");
  ScopedCwd cwd(Dir("work/bbs"));
  std::int16_t status = -1;
  EXPECT_TRUE(FindFile(files, FilePath::Path("FILES\\A.ZIP"), status));
  EXPECT_TRUE(FindFile(files, FilePath::Path("..\\SALE\\B.ZIP"), status));
  // An empty directory here means the current one. FilePath::InDirectory with an empty text is
  // different and names nothing, as AnEmptyDirectoryTextNamesNoDirectory checks.
  EXPECT_TRUE(DirectoryExists(files, ""));
  EXPECT_TRUE(DirectoryExists(files, ".."));
  TextReader reader;
  EXPECT_EQ(reader.Open(files, FilePath::Path("files/a.zip")), dos::kOk);
}

// Every service on a path that names no file: `lookup` from those that look a file up,
// `create` from those that would make one; `present` is a file beside it that stays.
void ExpectNamesNoFile(FileServices& files, const FilePath& path, const FilePath& present, std::int16_t lookup, std::int16_t create) {
  // The two codes are separate because a bad name simply isn't found when looked up, but is an
  // invalid name for a file to be made. With a missing directory both are kPathNotFound.
  ByteFile file;
  EXPECT_EQ(file.OpenRead(files, path), lookup);
  EXPECT_EQ(file.OpenExisting(files, path), lookup);
  EXPECT_EQ(file.Create(files, path), create);
  TextReader reader;
  EXPECT_EQ(reader.Open(files, path), lookup);
  std::int16_t status = -1;
  EXPECT_FALSE(FindFile(files, path, status));
  EXPECT_EQ(status, lookup);
  EXPECT_EQ(DeleteFile(files, path), lookup);
  EXPECT_EQ(RenameFile(files, path, FilePath::Entry(present.dir, "x.txt")), lookup);
  // The source exists here, so the refusal can come only from the destination. Were the rename
  // done, `present` would be gone and the callers' later checks of its text would fail.
  EXPECT_EQ(RenameFile(files, present, path), create);
  EXPECT_EQ(WriteWhole(files, path, "gone"), create);
  EXPECT_FALSE(SameFile(files, path, present));
}

TEST_F(FilesTest, EntryNamesCannotLeaveTheirDirectory) {
  temp.Write("outside.txt", "outside");
  temp.Write("area/inside.txt", "inside");
  temp.Write("area/sub/deeper.txt", "deeper");
  const std::string area = Dir("area");
  // The list covers the directory itself and its parent, ways up and down with both separators,
  // wildcards, and names that are empty or all blanks.
  for (const char* name : {"..", ".", "../outside.txt", "..\\outside.txt", "sub/deeper.txt",
                           "sub\\deeper.txt", "*.txt", "inside.tx?", "", "   "}) {
    SCOPED_TRACE(name);
    ExpectNamesNoFile(files, FilePath::Entry(area, name), FilePath::Entry(area, "inside.txt"), dos::kFileNotFound,
                      dos::kInvalidName);
    DirectoryTable table;
    ASSERT_EQ(table.Read(files, area), dos::kOk);
    EXPECT_FALSE(table.Find(name));
  }
  // The length is given because the literal alone would end at the zero byte and leave "a", which
  // is a plain name.
  EXPECT_FALSE(IsPlainEntryName(std::string("a\0b", 3)));
  EXPECT_TRUE(IsPlainEntryName("FOO.ZIP"));
  EXPECT_EQ(temp.Read("outside.txt"), "outside");
  EXPECT_EQ(temp.Read("area/inside.txt"), "inside");
  EXPECT_EQ(temp.Read("area/sub/deeper.txt"), "deeper");
  // No stray x.txt and nothing under the odd names: the refused renames, creations and writes left
  // no trace.
  EXPECT_EQ(Listing(area), (std::vector<std::string>{"inside.txt", "sub"}));
  // A whole path may say "..".
  ByteFile file;
  // A path from FilePath::Path does not have its name checked as an entry, so it may climb:
  // area\..\OUTSIDE.TXT goes up one level and finds outside.txt.
  EXPECT_EQ(file.OpenRead(files, FilePath::Path(area + "\\..\\OUTSIDE.TXT")), dos::kOk);
}

TEST_F(FilesTest, AnEmptyDirectoryTextNamesNoDirectory) {
  // Neither the root nor the current directory: a file there must not be touched.
  const std::string name = "QLT" + std::to_string(getpid() % 100000) + ".TXT";
  temp.Write("work/" + name, "kept");
  ScopedCwd cwd(Dir("work"));
  // The checks below mean something only if the root has no such file beforehand.
  ASSERT_FALSE(fs::exists("/" + name));
  const FilePath nowhere = FilePath::InDirectory("", name);
  // `present` has the same name and lies in the current directory. If the empty text were taken as
  // the current directory, the delete or the write would hit exactly this file.
  ExpectNamesNoFile(files, nowhere, FilePath::Entry(Dir("work"), name), dos::kPathNotFound, dos::kPathNotFound);
  std::int16_t status = -1;
  EXPECT_FALSE(HostPath(files, nowhere, status));
  EXPECT_EQ(status, dos::kPathNotFound);
  EXPECT_EQ(temp.Read("work/" + name), "kept");
  std::error_code error;
  EXPECT_FALSE(fs::exists("/" + name, error));
  // Clears up if the test failed and a file was made in the root after all. With the error_code
  // argument a missing file or a lack of rights does not throw.
  fs::remove("/" + name, error);
  // A directory text names the file in it as a whole path would.
  const FilePath list = FilePath::InDirectory(Dir("work"), name);
  ByteFile file;
  EXPECT_EQ(file.OpenRead(files, list), dos::kOk);
  EXPECT_EQ(FilePath::InDirectory("C:\\BBS", "FILES.BBS").Text(), "C:\\BBS\\FILES.BBS");
}

TEST(FilePathTest, SplitsAndShowsPaths) {
  struct Case {
    const char* text;
    const char* dir;
    const char* name;
  };
  for (const Case& c : {Case{"C:\\BBS\\FILES\\LIST.TXT", "C:\\BBS\\FILES", "LIST.TXT"},
                        Case{"/srv/bbs\\list.txt", "/srv/bbs", "list.txt"}, Case{"/list.txt", "/", "list.txt"},
                        Case{"C:\\LIST.TXT", "C:\\", "LIST.TXT"}, Case{"C:LIST.TXT", "C:", "LIST.TXT"},
                        Case{"LIST.TXT", "", "LIST.TXT"}, Case{"..\\SALE\\", "..\\SALE", ""}}) {
    SCOPED_TRACE(c.text);
    const FilePath path = FilePath::Path(c.text);
    EXPECT_EQ(path.dir, c.dir);
    EXPECT_EQ(path.name, c.name);
    EXPECT_FALSE(path.entry_checked);
    if (*c.name) {
      EXPECT_EQ(path.Text(), c.text);
    }
  }
  // An entry comes from a name field padded with blanks, which are dropped from its end before the
  // path is joined.
  EXPECT_EQ(FilePath::Entry("C:\\BBS", "FOO.ZIP    ").Text(), "C:\\BBS\\FOO.ZIP");
}

// --- text reading -------------------------------------------------------------------

enum class Read { kText, kList };

// The lines as the configuration reader (kText) or a list reader reads them; `stray`
// gets the line of a list's first stray mark.
std::vector<std::string> ReadLines(FileServices& files, const TempDir& temp, const std::string& bytes,
                                   std::size_t max_line = 255, Read as = Read::kText, std::size_t* stray = nullptr) {
  temp.Write("text.txt", bytes);
  TextReader reader;
  const FilePath path = FilePath::Entry(temp.Path(), "text.txt");
  EXPECT_EQ(as == Read::kText ? reader.Open(files, path) : reader.OpenList(files, path), dos::kOk);
  std::vector<std::string> lines;
  std::string line;
  // The line is read before the end is tested, so even an empty file gives one empty line, as the
  // cases expect. The cap of 100 lines ends the loop if a reader never reports its end.
  do {
    reader.ReadLine(line, max_line);
    lines.push_back(line);
  } while (!reader.Eof() && lines.size() < 100);
  EXPECT_EQ(reader.Status(), dos::kOk);
  if (stray != nullptr) *stray = reader.StrayMarkLine();
  return lines;
}

TEST_F(FilesTest, TextReaderEndsLinesAsDosDoes) {
  using Lines = std::vector<std::string>;
  const std::string long_line(10000, 'L');
  struct Case {
    std::string bytes;
    Lines lines;
  };
  // CR LF is one line end but LF CR is two, so "D\n\rE" has an empty line in the middle. A zero
  // byte is an ordinary character. Of the 10000 letters the first 255 are kept and the rest
  // dropped, not carried into the next line.
  const std::vector<Case> cases = {
      {"", {""}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\rB\nC\r\nD\n\rE", {"A", "B", "C", "D", "", "E"}},
      {"A\r\n\x1a", {"A"}},
      {std::string("A\0B\r\n\0", 6), {std::string("A\0B", 3), std::string(1, '\0')}},
      {long_line + "\r\nNEXT", {std::string(255, 'L'), "NEXT"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    EXPECT_EQ(ReadLines(files, temp, c.bytes), c.lines);
    EXPECT_EQ(ReadLines(files, temp, c.bytes, 255, Read::kList), c.lines);
  }
  EXPECT_EQ(ReadLines(files, temp, "ABCDEFGH\r\nIJ", 4), (Lines{"ABCD", "IJ"}));
}

// The configuration ends at its first Ctrl-Z. A list ends only at its end mark, Ctrl-Z
// bytes that nothing else follows; any other Ctrl-Z is a stray mark, left out of the
// line it stands in, and the lines after it are read (a Unix tool appended them).
TEST_F(FilesTest, AListReadsPastAStrayEndOfFileMark) {
  using Lines = std::vector<std::string>;
  const std::string long_line(10000, 'L');
  struct Case {
    std::string bytes;
    Lines text, list;
    std::size_t stray;  // the line of the first stray mark, in the list
  };
  const std::vector<Case> cases = {
      {"A\r\nB\x1a" "C\r\nD", {"A", "B"}, {"A", "BC", "D"}, 2},
      {"\x1a" "A\r\n", {""}, {"A"}, 1},
      {"A\r\n\x1a\r\nB", {"A"}, {"A", "", "B"}, 2},
      {"A\r\x1a\nB", {"A"}, {"A", "B"}, 2},  // a CR LF with a mark inside is one line end
      {"A\r\n\x1a\x1a" "NEW.ZIP x\n\x1a", {"A"}, {"A", "NEW.ZIP x"}, 2},
      {"A\r\n\x1a\x1a\x1a", {"A"}, {"A"}, 0},
      {long_line + "\x1a" + long_line, {std::string(255, 'L')}, {std::string(255, 'L')}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    EXPECT_EQ(ReadLines(files, temp, c.bytes), c.text);
    std::size_t stray = 99;
    EXPECT_EQ(ReadLines(files, temp, c.bytes, 255, Read::kList, &stray), c.list);
    EXPECT_EQ(stray, c.stray);
  }
}

TEST_F(FilesTest, TextReaderJoinsLinesAcrossItsBuffer) {
  // The reader's buffer is 64 KiB: a CR LF split across its end is still one line end,
  // and a line running across it is still one line.
  const std::size_t buffer = 64 * 1024;
  // Counting bytes from 0, the CR is byte 65535, the last of the first buffer, and the LF opens
  // the second. The next long line starts at 65540 and its 65532 letters end exactly at 131072, so
  // XYZ falls into the third buffer.
  std::string bytes(buffer - 1, 'a');
  bytes += "\r\nB\r\n";
  bytes += std::string(buffer - 4, 'c') + "XYZ\r\nlast";
  // The limit of 1 MiB is well above these lines. The default of 255 would cut them before the
  // buffer's end came into play.
  const std::vector<std::string> lines = ReadLines(files, temp, bytes, 1u << 20);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(buffer - 1, 'a'));
  EXPECT_EQ(lines[1], "B");
  EXPECT_EQ(lines[2], std::string(buffer - 4, 'c') + "XYZ");
  EXPECT_EQ(lines[3], "last");
  // A run of Ctrl-Z across the buffer's end: a stray mark when a line follows it, the
  // end mark when nothing does.
  const std::string run = std::string(buffer - 2, 'a') + "\x1a\x1a\x1a";
  // The marks are bytes 65534 to 65536, two in the first buffer and one in the next. Whether they
  // end the list can't be told until the next buffer has been read.
  EXPECT_EQ(ReadLines(files, temp, run + "b\r\n", 1u << 20, Read::kList),
            (std::vector<std::string>{std::string(buffer - 2, 'a') + "b"}));
  EXPECT_EQ(ReadLines(files, temp, run, 1u << 20, Read::kList), (std::vector<std::string>{std::string(buffer - 2, 'a')}));
  EXPECT_EQ(ReadLines(files, temp, std::string(buffer - 1, 'a') + "\r\x1a\nb", 1u << 20, Read::kList),
            (std::vector<std::string>{std::string(buffer - 1, 'a'), "b"}));
}

TEST_F(FilesTest, TextReaderStopsAtTheEnd) {
  temp.Write("two.txt", "one\r\ntwo\r\n");
  TextReader reader;
  ASSERT_EQ(reader.Open(files, FilePath::Entry(Dir(), "TWO.TXT")), dos::kOk);
  std::string line;
  EXPECT_FALSE(reader.Eof());
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "two");
  // The end is known as soon as the last line has been read, without a further failing read.
  // Otherwise a loop that runs until Eof would add an empty line after a final CR LF.
  EXPECT_TRUE(reader.Eof());
  // Reading past the end clears the line, so a caller can't take the previous one for a new one,
  // and it is no error: the status stays kOk.
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(reader.Status(), dos::kOk);
  reader.Close();
  // A closed reader counts as being at its end, so a loop over it stops.
  EXPECT_TRUE(reader.Eof());
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST_F(FilesTest, TextReaderRefusesDevices) {
  // A list file linked to a device would never end.
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    std::filesystem::remove(Dir("FILES.BBS"));
    std::filesystem::create_symlink(device, Dir("FILES.BBS"));
    TextReader reader;
    // /dev/null would end at once, yet it is refused like /dev/zero: what counts is the kind of
    // file and not how much it holds.
    EXPECT_EQ(reader.Open(files, FilePath::Entry(Dir(), "FILES.BBS")), dos::kAccessDenied) << device;
    std::string line;
    EXPECT_FALSE(reader.ReadLine(line));
  }
}

// --- byte files ---------------------------------------------------------------------

TEST_F(FilesTest, ByteFileReadsWritesAndMovesAround) {
  ByteFile file;
  ASSERT_EQ(file.Create(files, FilePath::Entry(Dir(), "data.bin")), dos::kOk);
  EXPECT_EQ(file.Write("0123456789", 10).bytes, 10u);
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(file.Position(), 10);
  EXPECT_EQ(file.Seek(4), dos::kOk);
  char bytes[16] = {};
  EXPECT_EQ(file.Read(bytes, 3).bytes, 3u);
  EXPECT_EQ(std::string(bytes, 3), "456");
  EXPECT_EQ(file.Truncate(6), dos::kOk);
  EXPECT_EQ(file.Size(), 6);
  // The read left the position at 7 and the file now ends at 6, so the position is set to the new
  // end before reading there.
  EXPECT_EQ(file.Seek(6), dos::kOk);
  const ByteCount at_end = file.Read(bytes, sizeof bytes);
  EXPECT_EQ(at_end.bytes, 0u);
  EXPECT_FALSE(at_end.failed);
  EXPECT_EQ(file.Flush(), dos::kOk);
  EXPECT_EQ(file.Close(), dos::kOk);
  EXPECT_EQ(temp.Read("data.bin"), "012345");

  // Create empties an existing file.
  ASSERT_EQ(file.Create(files, FilePath::Entry(Dir(), "DATA.BIN")), dos::kOk);
  EXPECT_EQ(file.Close(), dos::kOk);
  EXPECT_EQ(temp.Read("data.bin"), "");
}

TEST_F(FilesTest, CopyToMovesEverythingAndCarriesTheExactTime) {
  std::string contents;
  // 7 has no common factor with 256, so the pattern runs through all 256 byte values. Zero bytes,
  // line ends and Ctrl-Z must pass through the copy unchanged.
  for (int i = 0; i < 20000; ++i) contents.push_back(static_cast<char>(i * 7));
  temp.Write("in.bin", contents);
  const struct timespec stamp[2] = {{683990000, 123456789}, {683990000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir("in.bin").c_str(), stamp, 0), 0);
  // The old 50000 bytes would show behind the 20000 copied ones if Create did not empty the file.
  temp.Write("out.bin", std::string(50000, 'o'));  // longer than the copy

  ByteFile in, out;
  ASSERT_EQ(in.OpenExisting(files, FilePath::Entry(Dir(), "in.bin")), dos::kOk);
  ASSERT_EQ(out.Create(files, FilePath::Entry(Dir(), "out.bin")), dos::kOk);
  std::vector<std::size_t> blocks;
  ByteCount moved;
  while (!(moved = in.CopyTo(out, 8192)).failed && moved.bytes > 0) blocks.push_back(moved.bytes);
  EXPECT_EQ(moved.status, dos::kOk);
  EXPECT_FALSE(moved.failed);
  // 20000 bytes are 8192 + 8192 + 3616. The loop then stops on 0 bytes without `failed`, which is
  // how CopyTo reports the end of the source.
  EXPECT_EQ(blocks, (std::vector<std::size_t>{8192, 8192, 3616}));
  FileTime time;
  ASSERT_EQ(in.GetTime(time), dos::kOk);
  EXPECT_EQ(time.nanoseconds_since_epoch, 683990000123456789);
  // The time is set after the last write, as each write would move it to the present, and it must
  // survive the Close that follows.
  ASSERT_EQ(out.SetTime(time), dos::kOk);
  EXPECT_EQ(in.Close(), dos::kOk);
  EXPECT_EQ(out.Close(), dos::kOk);
  EXPECT_EQ(temp.Read("out.bin"), contents);
  struct stat st {};
  ASSERT_EQ(stat(Dir("out.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 683990000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);

  // To a device the kernel will not copy to, through the buffer.
  ByteFile again, sink;
  ASSERT_EQ(again.OpenRead(files, FilePath::Entry(Dir(), "in.bin")), dos::kOk);
  ASSERT_EQ(sink.Create(files, FilePath::Path("/dev/null")), dos::kOk);
  std::size_t total = 0;
  while (!(moved = again.CopyTo(sink, 8192)).failed && moved.bytes > 0) total += moved.bytes;
  EXPECT_EQ(moved.status, dos::kOk);
  EXPECT_FALSE(moved.failed);
  EXPECT_EQ(total, 20000u);
}

// --- whole-file services ------------------------------------------------------------

// A list written in place keeps its file: inode, mode, owner, and a link stays a link.
TEST_F(FilesTest, WritesInPlaceKeepTheFile) {
  temp.Write("area/list.txt", "old\r\n");
  ASSERT_EQ(chmod(Dir("area/list.txt").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Only root can give a file to another owner. Without root the owner checks are left out and
    // the rest still runs.
    ASSERT_EQ(chown(Dir("area/list.txt").c_str(), 1234, 5678), 0);
  }
  temp.Write("real/target.txt", "target\r\n");
  ASSERT_EQ(chmod(Dir("real/target.txt").c_str(), 0604), 0);
  ASSERT_EQ(symlink(Dir("real/target.txt").c_str(), Dir("area/linked.txt").c_str()), 0);
  struct stat before {}, after {};
  ASSERT_EQ(stat(Dir("area/list.txt").c_str(), &before), 0);

  ASSERT_EQ(WriteWhole(files, FilePath::Entry(Dir("AREA"), "LIST.TXT"), "new\r\n"), dos::kOk);
  EXPECT_EQ(temp.Read("area/list.txt"), "new\r\n");
  ASSERT_EQ(stat(Dir("area/list.txt").c_str(), &after), 0);
  // The same inode proves that the text was written into the existing file. A new file renamed
  // over the old one would have another inode, and would also lose the owner and cut off other
  // hard links.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ModeOf(Dir("area/list.txt")), 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
  }

  ASSERT_EQ(WriteWhole(files, FilePath::Entry(Dir("area"), "LINKED.TXT"), "through the link\r\n"), dos::kOk);
  EXPECT_TRUE(fs::is_symlink(Dir("area/linked.txt")));
  EXPECT_EQ(temp.Read("real/target.txt"), "through the link\r\n");
  EXPECT_EQ(ModeOf(Dir("real/target.txt")), 0604u);
  EXPECT_EQ(Listing(Dir("area")), (std::vector<std::string>{"linked.txt", "list.txt"}));
  EXPECT_EQ(Listing(Dir("real")), (std::vector<std::string>{"target.txt"}));
  EXPECT_TRUE(fs::is_empty(state.Path("quaylot/pending")));
}

// A list in a directory that takes no new names is still written (it keeps its file);
// no new file is made there.
TEST_F(FilesTest, AReadOnlyDirectoryTakesNoNewList) {
  temp.Write("ro/list.txt", "old\r\n");
  // Writing the text of an existing file needs no right on its directory, while making or deleting
  // a name does. Root is not bound by these bits, so for root the refusals have to come from the
  // services' own check.
  ASSERT_EQ(chmod(Dir("ro").c_str(), 0555), 0);
  EXPECT_EQ(WriteWhole(files, FilePath::Entry(Dir("ro"), "list.txt"), "new\r\n"), dos::kOk);
  EXPECT_EQ(WriteWhole(files, FilePath::Entry(Dir("ro"), "other.txt"), "new"), dos::kAccessDenied);
  EXPECT_EQ(DeleteFile(files, FilePath::Entry(Dir("ro"), "list.txt")), dos::kAccessDenied);
  ByteFile file;
  EXPECT_EQ(file.Create(files, FilePath::Entry(Dir("ro"), "other.txt")), dos::kAccessDenied);
  EXPECT_EQ(temp.Read("ro/list.txt"), "new\r\n");
  EXPECT_EQ(Listing(Dir("ro")), (std::vector<std::string>{"list.txt"}));
  // A missing directory gives kPathNotFound, which WriteWhole returns without trying to make the
  // file.
  EXPECT_EQ(WriteWhole(files, FilePath::Entry(Dir("missing"), "list.txt"), "new"), dos::kPathNotFound);
}

TEST_F(FilesTest, RenameNeverReplaces) {
  temp.Write("area/foo.zip", "foo");
  temp.Write("area/Other.Zip", "other");
  const std::string area = Dir("area");
  struct Case {
    FilePath to;
    std::int16_t code;
  };
  // FOO.ZIP finds foo.zip itself as an existing match, so even a change of case alone is refused.
  // The name of 300 letters is longer than the 255 bytes that common Linux file systems allow.
  const std::vector<Case> cases = {
      {FilePath::Entry(area, "FOO.ZIP"), dos::kAccessDenied},    // the same name but for case
      {FilePath::Entry(area, "foo.zip"), dos::kAccessDenied},
      {FilePath::Entry(area, "OTHER.ZIP"), dos::kAccessDenied},  // another file
      {FilePath::Entry(area, "a/b.zip"), dos::kInvalidName},
      {FilePath::Entry(area, "a\\b.zip"), dos::kInvalidName},
      {FilePath::Entry(area, ""), dos::kInvalidName},
      {FilePath::Entry(area, std::string(300, 'n')), dos::kInvalidName},
      {FilePath::Entry(Dir("nowhere"), "new.zip"), dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to.Text());
    EXPECT_EQ(RenameFile(files, FilePath::Entry(area, "FOO.ZIP"), c.to), c.code);
  }
  // After all refusals both files keep their names. The listing is in byte order, in which the
  // capital O comes before the small f.
  EXPECT_EQ(Listing(area), (std::vector<std::string>{"Other.Zip", "foo.zip"}));
  EXPECT_EQ(RenameFile(files, FilePath::Entry(area, "GONE.ZIP"), FilePath::Entry(area, "NEW.ZIP")), dos::kFileNotFound);

  EXPECT_EQ(RenameFile(files, FilePath::Entry(area, "FOO.ZIP"), FilePath::Entry(area, "NEW.ZIP")), dos::kOk);
  EXPECT_EQ(Listing(area), (std::vector<std::string>{"NEW.ZIP", "Other.Zip"}));
  EXPECT_EQ(temp.Read("area/NEW.ZIP"), "foo");
  // A read-only file keeps its attribute but may be renamed, as on DOS.
  ASSERT_EQ(chmod(Dir("area/NEW.ZIP").c_str(), 0444), 0);
  // A rename changes the directory and not the file, so the file's own read-only mode does not
  // stand in its way.
  EXPECT_EQ(RenameFile(files, FilePath::Entry(area, "NEW.ZIP"), FilePath::Entry(area, "RO.ZIP")), dos::kOk);
}

TEST_F(FilesTest, DeleteRemovesOrdinaryFiles) {
  temp.Write("area/Foo.Zip", "x");
  EXPECT_EQ(DeleteFile(files, FilePath::Entry(Dir("area"), "FOO.ZIP")), dos::kOk);
  EXPECT_FALSE(temp.Exists("area/Foo.Zip"));
  // The second delete finds nothing, which shows that the first one removed the name and that a
  // repeated delete is reported.
  EXPECT_EQ(DeleteFile(files, FilePath::Entry(Dir("area"), "FOO.ZIP")), dos::kFileNotFound);
}

TEST_F(FilesTest, SameFileWhateverTheSpelling) {
  temp.Write("Area/Sub/foo.zip", "x");
  temp.Write("Area/other.zip", "x");
  ASSERT_EQ(symlink(Dir("Area/Sub").c_str(), Dir("link").c_str()), 0);
  ScopedEnv drive("QUAYLOT_DRIVE_B", Dir());
  const FilePath original = FilePath::Entry(Dir("Area/Sub"), "foo.zip");
  // Each spelling takes another way to the same file: other case, a detour through "..", doubled
  // separators and ".", a linked directory, and a mapped drive. Comparing path texts would fail on
  // all of them.
  for (const std::string& spelling :
       {Dir("AREA\\SUB\\FOO.ZIP"), Dir("area/sub/../sub/Foo.zip"), Dir("./Area//Sub/./foo.zip"),
        Dir("link/FOO.ZIP"), std::string("B:\\AREA\\SUB\\FOO.ZIP")}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(SameFile(files, original, FilePath::Path(spelling)));
  }
  // Both files hold the same text "x", so equal contents do not make them the same file. A name
  // that is missing is the same as nothing.
  EXPECT_FALSE(SameFile(files, original, FilePath::Entry(Dir("Area"), "other.zip")));
  EXPECT_FALSE(SameFile(files, original, FilePath::Entry(Dir("Area"), "missing.zip")));
}

}  // namespace
}  // namespace quaylot
