// SPDX-License-Identifier: MIT
#include "list/copy_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::TempDir;

// Runs CopyFile on real files in a temporary directory and checks the bytes, the time stamp, the
// progress reports, the open descriptors and the outcome left in Program's CopyOk. The callback
// passed to CopyFile records progress, changes the source during the copy or stops it by returning
// false. The failure cases bring about errors with file modes, links and process limits. Those
// limits and modes are put back after each copy, before the checks open files themselves.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The first term repeats every 256 bytes; the second shifts the pattern every 977, so a block
  // written in the wrong place is unlikely to match.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return bytes;
}

// An old stamp with nanoseconds, so that a copy made now cannot match it by chance.
constexpr timespec kStamp{668169296, 123456789};

void Stamp(const std::string& path) {
  // The first entry is the access time, the second the modification time.
  const timespec times[2] = {kStamp, kStamp};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ModifiedAt(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

int OpenFiles() {
  // Listing the directory opens a descriptor that is counted as well. It is in every count, so
  // comparing two counts is sound while a single one is too high.
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

class CopyFileTest : public ::testing::Test {
 protected:
  FilePath At(std::string_view relative) const { return FilePath::Path(dir.Path(relative)); }

  void Copy(std::string_view from, std::string_view to) {
    const int open_before = OpenFiles();
    // Reports are added to those already in progress, so a test that copies more than once has to
    // clear it first.
    CopyFile(program, At(from), At(to), [&](std::int64_t copied, std::int64_t total) {
      progress.emplace_back(copied, total);
      return true;
    });
    EXPECT_EQ(OpenFiles(), open_before) << "both files are closed again";
  }

  // Declared first and so destroyed last; program, in turn, needs console to be built before it.
  TempDir dir;
  MemoryConsole console;
  Program program{console};
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(CopyFileTest, CopiesEveryByteAndKeepsTheDateAndTime) {
  dir.MakeDir("copy");
  // Up to a copy of several pieces, written to the disk while it is made.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{8192}, std::size_t{20000}, std::size_t{3 << 20} + 5, std::size_t{20 << 20} + 5}) {
    SCOPED_TRACE(size);
    dir.Write("source.zip", Pattern(size));
    // Must follow the write, which sets the modification time to now.
    Stamp(dir.Path("source.zip"));
    progress.clear();
    // From the second size on, the target of the round before is still there and gets replaced.
    Copy("source.zip", "copy/target.zip");
    EXPECT_TRUE(program.CopyOk);
    EXPECT_EQ(dir.Read("copy/target.zip"), Pattern(size));
    const timespec copied = ModifiedAt(dir.Path("copy/target.zip"));
    EXPECT_EQ(copied.tv_sec, kStamp.tv_sec);
    EXPECT_EQ(copied.tv_nsec, kStamp.tv_nsec);
    EXPECT_EQ(dir.Read("source.zip"), Pattern(size));
    // Progress rises to the whole size; an empty file has nothing to report.
    if (size == 0) {
      EXPECT_TRUE(progress.empty());
    } else {
      ASSERT_FALSE(progress.empty());
      // The last report has copied equal to total, so a display driven by it ends at the full
      // size.
      EXPECT_EQ(progress.back(), std::make_pair(static_cast<std::int64_t>(size), static_cast<std::int64_t>(size)));
      // Strictly rising: no report may repeat an amount or fall back.
      for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1].first, progress[i].first);
    }
  }
}

// A long copy reserves its blocks at the start; a source that another program cut short
// meanwhile is copied as it now is, and the room reserved for the rest is given back.
TEST_F(CopyFileTest, ASourceCutShortMeanwhileLeavesNoRoomReservedPastTheCopy) {
  dir.MakeDir("copy");
  const std::size_t size = std::size_t{40} << 20, cut = std::size_t{10} << 20;
  dir.Write("source.zip", Pattern(size));
  bool cut_done = false;
  CopyFile(program, At("source.zip"), At("copy/target.zip"), [&](std::int64_t, std::int64_t) {
    if (!cut_done) {
      // Runs inside the first progress report, when part of the 40 MiB has been copied; the file
      // shrinks to 10 MiB while CopyFile has it open.
      EXPECT_EQ(truncate(dir.Path("source.zip").c_str(), static_cast<off_t>(cut)), 0);
    }
    cut_done = true;
    return true;
  });
  // Without a progress report the source would not have been cut and the checks below would mean
  // nothing.
  ASSERT_TRUE(cut_done);
  EXPECT_TRUE(program.CopyOk);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
  EXPECT_TRUE(dir.Read("copy/target.zip") == Pattern(size).substr(0, cut));
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("copy/target.zip").c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. The limit is the 10 MiB copied plus 1 MiB to spare, far
  // below the 40 MiB of the original size.
  EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, cut + (std::size_t{1} << 20)) << "blocks past the end";
}

// A copy given up halfway (the program is told to end) fails as a cut one does: nothing
// under the destination's name, no hidden file beside it, the source whole.
TEST_F(CopyFileTest, ACopyGivenUpHalfwayLeavesNothing) {
  dir.MakeDir("copy");
  const std::size_t size = std::size_t{40} << 20;
  dir.Write("source.zip", Pattern(size));
  int calls = 0;
  CopyFile(program, At("source.zip"), At("copy/target.zip"), [&](std::int64_t copied, std::int64_t total) {
    EXPECT_LT(copied, total) << "given up before the end";
    // The first report returns true and the copy goes on; the second returns false and gives it
    // up.
    return ++calls < 2;
  });
  // Exactly two: after a refusal the callback is not called again.
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(program.CopyOk);
  // An empty directory rules out both the target and a leftover under another name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("copy")));
  EXPECT_TRUE(dir.Read("source.zip") == Pattern(size));
}

TEST_F(CopyFileTest, ReplacesALongerDestinationWhole) {
  dir.MakeDir("copy");
  // Much longer than the five bytes that replace it; a copy that only wrote over the start would
  // leave the old tail.
  dir.Write("copy/target.zip", Pattern(50000));
  dir.Write("source.zip", "short");
  Copy("source.zip", "copy/target.zip");
  EXPECT_TRUE(program.CopyOk);
  EXPECT_EQ(dir.Read("copy/target.zip"), "short");
}

TEST_F(CopyFileTest, FailuresLeaveCopyOkFalse) {
  rlimit saved_files{}, saved_size{};
  getrlimit(RLIMIT_NOFILE, &saved_files);
  getrlimit(RLIMIT_FSIZE, &saved_size);
  // By default this signal kills the process when a write passes the size limit; ignored, it lets
  // the write fail with an error that CopyFile can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  // The lowest free descriptor: a limit there refuses the next open.
  const auto free_fd = [] {
    // dup returns the lowest free number, and the limit is one above the highest number allowed.
    // If 5 is free, a limit of 5 refuses the next open, while 6 allows one and refuses the second.
    const int fd = dup(0);
    close(fd);
    return static_cast<rlim_t>(fd);
  };
  const auto limit_files = [&](rlim_t n) {
    rlimit limit = saved_files;
    // Only the soft limit changes; the hard one stays, so the old value can be set again without
    // privileges.
    limit.rlim_cur = n;
    setrlimit(RLIMIT_NOFILE, &limit);
  };
  const auto limit_size = [&](rlim_t n) {
    rlimit limit = saved_size;
    limit.rlim_cur = n;
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  // What must be true of the target afterwards: no such file, the old contents, or no check at
  // all.
  enum class Destination { kNotCreated, kUntouched, kAnything };
  struct Case {
    std::string name;
    std::string source, target;
    // Called right before the copy, after the files of the case have been made.
    std::function<void()> fault;
    Destination destination;
    // Above the 10000-byte limit of the short cases; the cases with a 12 MiB limit ask for 20 MiB
    // instead.
    std::size_t size = 20000;
  };
  // A read-only source counts as a failure although it could be read. The same file under another
  // spelling, path or link has to be recognised too, since opening it as the target could destroy
  // the source.
  const std::vector<Case> cases = {
      {"source missing", "nosuch.zip", "copy/target.zip", [] {}, Destination::kNotCreated},
      {"source missing, target kept", "nosuch.zip", "copy/old.zip", [] {}, Destination::kUntouched},
      {"source directory missing", "gone/source.zip", "copy/target.zip", [] {}, Destination::kNotCreated},
      {"read-only source", "source.zip", "copy/target.zip", [&] { chmod(dir.Path("source.zip").c_str(), 0444); },
       Destination::kNotCreated},
      {"too many open files for the source", "source.zip", "copy/target.zip", [&] { limit_files(free_fd()); },
       Destination::kNotCreated},
      {"too many open files for the copy", "source.zip", "copy/target.zip", [&] { limit_files(free_fd() + 1); },
       Destination::kNotCreated},
      {"target directory missing", "source.zip", "gone/target.zip", [] {}, Destination::kNotCreated},
      {"target is a directory", "source.zip", "copy", [] {}, Destination::kAnything},
      {"read-only target", "source.zip", "copy/old.zip", [&] { chmod(dir.Path("copy/old.zip").c_str(), 0444); },
       Destination::kUntouched},
      {"read-only target directory", "source.zip", "copy/target.zip",
       [&] { chmod(dir.Path("copy").c_str(), 0555); }, Destination::kNotCreated},
      // A copy cut short is never seen under the real name, nor does it spoil the file
      // that had the name.
      {"write cut short", "source.zip", "copy/target.zip", [&] { limit_size(10000); }, Destination::kNotCreated},
      {"write cut short over a file", "source.zip", "copy/old.zip", [&] { limit_size(10000); },
       Destination::kUntouched},
      {"write cut short after pieces went to the disk", "source.zip", "copy/target.zip",
       [&] { limit_size(std::size_t{12} << 20); }, Destination::kNotCreated, std::size_t{20} << 20},
      {"the same over a file", "source.zip", "copy/old.zip", [&] { limit_size(std::size_t{12} << 20); },
       Destination::kUntouched, std::size_t{20} << 20},
      {"same file", "source.zip", "source.zip", [] {}, Destination::kAnything},
      {"same file in upper case", "source.zip", "SOURCE.ZIP", [] {}, Destination::kAnything},
      {"same file through ..", "source.zip", "copy/../source.zip", [] {}, Destination::kAnything},
      {"same file through a link", "source.zip", "copy/link.zip",
       [&] { std::filesystem::create_symlink(dir.Path("source.zip"), dir.Path("copy/link.zip")); },
       Destination::kAnything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Pattern(c.size);
    // Starts afresh, so that no link, read-only file or copy of the case before affects this one.
    std::filesystem::remove_all(dir.Path("copy"));
    dir.MakeDir("copy");
    dir.Write("copy/old.zip", "old contents");
    dir.Write("source.zip", source);
    // A success first: CopyOk must then turn false again.
    CopyFile(program, At("source.zip"), At("copy/first.zip"));
    ASSERT_TRUE(program.CopyOk);

    // Counted before the fault, because counting needs a free descriptor itself.
    const int open_before = OpenFiles();
    c.fault();
    CopyFile(program, At(c.source), At(c.target));
    // The limits go back before any check, since counting descriptors and reading files would fail
    // under them.
    setrlimit(RLIMIT_NOFILE, &saved_files);
    setrlimit(RLIMIT_FSIZE, &saved_size);
    // A directory without write permission could not be emptied for the next case; likewise the
    // source must be writable to be written again.
    chmod(dir.Path("copy").c_str(), 0755);
    chmod(dir.Path("source.zip").c_str(), 0644);

    EXPECT_FALSE(program.CopyOk);
    EXPECT_EQ(OpenFiles(), open_before) << "both files are closed again";
    EXPECT_EQ(dir.Read("source.zip"), source) << "the source is never changed";
    if (c.destination == Destination::kNotCreated) {
      EXPECT_FALSE(dir.Exists(c.target));
    } else if (c.destination == Destination::kUntouched) {
      EXPECT_EQ(dir.Read(c.target), "old contents");
    }
  }
  std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
}  // namespace quaylot
