// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/board_commands.h"
#include "support/archives.h"
#include "support/board.h"
#include "support/own_mount.h"
#include "support/scoped_limit.h"

namespace quaylot {
namespace {

// What a stream written to memory holds once closed.
class Captured {
 public:
  // `stream_` is declared last so that the buffer and size have their initial values before
  // open_memstream gets their addresses. The stream keeps those addresses, so the object must stay
  // where it is while the stream is open.
  Captured() : stream_(open_memstream(&buffer_, &size_)) {}
  // `Text` may have closed the stream already, hence the null check. The buffer belongs to the
  // caller of open_memstream and is freed only after the close.
  ~Captured() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  std::FILE* stream() const { return stream_; }
  // Closing flushes the stream and settles `buffer_` and `size_`, so they are read only
  // afterwards. Call it once, when the command has finished writing: a second call would hand
  // fclose a null stream.
  std::string Text() {
    std::fclose(stream_);
    stream_ = nullptr;
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// Without the archive reader the archives are left unlisted, each named on the report,
// and one warning says why; --names-only adds them under their names alone.
TEST(ImportCommandTest, WithoutAnArchiveReaderArchivesAreLeftUntilNamesOnly) {
  testing::TestBoard board;
  board.WriteConfig({"up", "more"});
  for (const char* area : {"up", "more"}) {
    board.dir().Write(std::string(area) + "/GAME.ZIP", testing::MakeArchive({{"FILE_ID.DIZ", std::string(area) + "\r\n"}}));
  }
  board.WriteFile("up/NOTES.TXT", 40);
  // A library name that is not expected to load stands in for a machine without the reader,
  // whatever is installed where the test runs.
  const ArchiveLibrary missing("libnone.so.13");
  Captured out, err;
  // Exit code 0: archives left out for want of the reader are a warning, not a failure.
  EXPECT_EQ(RunImportCommand({"up", "more"}, board.Path("QLT.DAT"), out.stream(), err.stream(), missing), 0);
  const std::string printed = out.Text();
  EXPECT_NE(printed.find(board.DirText("up") + ": added: NOTES.TXT: name alone, no description\n"), std::string::npos)
      << printed;
  // Being the last line, NOTES.TXT also shows that GAME.ZIP was not appended after it.
  EXPECT_EQ(board.ReadLines("up/FILES.BBS").back().substr(0, 10), "NOTES.TXT ");
  for (const char* area : {"up", "more"}) {
    EXPECT_NE(printed.find(board.DirText(area) +
                           ": not added: GAME.ZIP: an archive, whose description needs libarchive13\n"),
              std::string::npos)
        << printed;
  }
  // Comparing the whole error output proves the warning comes once, although both areas hold an
  // archive.
  EXPECT_EQ(err.Text(), "quaylot: warning: the archive reader is missing (" + missing.Problem() +
                            "); archives are not added, as their descriptions need libarchive13 (--names-only adds "
                            "them under their names alone)\n");

  // This run works on the list the first one left, so GAME.ZIP now lands behind NOTES.TXT as the
  // last line.
  Captured names_out, names_err;
  EXPECT_EQ(RunImportCommand({"--names-only", "up"}, board.Path("QLT.DAT"), names_out.stream(), names_err.stream(),
                             missing),
            0);
  EXPECT_NE(names_out.Text().find(": added: GAME.ZIP: name alone, no description\n"), std::string::npos);
  EXPECT_EQ(names_err.Text(), "");
  EXPECT_EQ(board.ReadLines("up/FILES.BBS").back().substr(0, 9), "GAME.ZIP ");
}

// Each fault is named as it is, and nothing is reported as added to a list that was not.
TEST(ImportCommandTest, AListThatCannotBeAddedToIsNotReportedAsAdded) {
  struct Case {
    const char* fault;
    const char* cause;
  };
  for (const Case& c : {Case{"read-only list", "access denied"}, Case{"file-size limit", "file too large"},
                        Case{"read-only file system", "read-only file system"}}) {
    SCOPED_TRACE(c.fault);
    // A new board for each case keeps one fault, such as the changed file mode, from reaching the
    // next.
    testing::TestBoard board;
    board.WriteConfig({"up"});
    board.WriteList("up", {testing::Entry("OLD.ZIP", "old")});
    board.WriteFile("up/OLD.ZIP", 10);
    board.WriteFile("up/NEW.ZIP", 20);
    const std::string before = board.Read("up/FILES.BBS");
    // "code|out|err", so that the read-only mount's child can hand it back.
    const auto run = [&] {
      Captured out, err;
      const int code = RunImportCommand({"up"}, board.Path("QLT.DAT"), out.stream(), err.stream());
      const std::string printed = out.Text();
      return std::to_string(code) + "|" + printed + "|" + err.Text();
    };
    std::string result;
    if (std::string(c.fault) == "read-only list") {
      chmod(board.Path("up/FILES.BBS").c_str(), 0444);  // read-only for Quaylot, also as root
      result = run();
    } else if (std::string(c.fault) == "file-size limit") {
      // The limit equals the list's present size, so any byte appended would pass it. It is set
      // after the board is written and lives only for this block.
      const testing::ScopedLimit limit(RLIMIT_FSIZE, before.size());
      result = run();
    } else {
      std::string why;
      const std::optional<std::string> in_mount = testing::InReadOnlyMount(board.Path("up"), run, why);
      // An empty result means the mount could not be had here; the case is then skipped with its
      // reason instead of failing.
      if (!in_mount) {
        std::printf("skipped %s: %s\n", c.fault, why.c_str());
        continue;
      }
      result = *in_mount;
    }
    // Exit code 1 with nothing between the bars: the report stayed empty, so NEW.ZIP was not
    // claimed as added.
    EXPECT_EQ(result.substr(0, 3), "1||") << result;
    EXPECT_NE(result.find(std::string(": the list file could not be added to (") + c.cause + "); it is as it was\n"),
              std::string::npos)
        << result;
    // A byte-for-byte comparison also catches a line that was written only in part.
    EXPECT_EQ(board.Read("up/FILES.BBS"), before);
  }
}

}  // namespace
}  // namespace quaylot
