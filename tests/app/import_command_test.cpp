#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/board_commands.h"
#include "support/archives.h"
#include "support/board.h"

namespace quaylot {
namespace {

// What a stream written to memory holds once closed.
class Captured {
 public:
  Captured() : stream_(open_memstream(&buffer_, &size_)) {}
  ~Captured() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  std::FILE* stream() const { return stream_; }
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
  const ArchiveLibrary missing("libnone.so.13");
  Captured out, err;
  EXPECT_EQ(RunImportCommand({"up", "more"}, board.Path("QLT.DAT"), out.stream(), err.stream(), missing), 0);
  const std::string printed = out.Text();
  EXPECT_NE(printed.find(board.DirText("up") + ": added: NOTES.TXT: name alone, no description\n"), std::string::npos)
      << printed;
  EXPECT_EQ(board.ReadLines("up/FILES.BBS").back().substr(0, 10), "NOTES.TXT ");
  for (const char* area : {"up", "more"}) {
    EXPECT_NE(printed.find(board.DirText(area) +
                           ": not added: GAME.ZIP: an archive, whose description needs libarchive13\n"),
              std::string::npos)
        << printed;
  }
  EXPECT_EQ(err.Text(), "quaylot: warning: the archive reader is missing (" + missing.Problem() +
                            "); archives are not added, as their descriptions need libarchive13 (--names-only adds "
                            "them under their names alone)\n");

  Captured names_out, names_err;
  EXPECT_EQ(RunImportCommand({"--names-only", "up"}, board.Path("QLT.DAT"), names_out.stream(), names_err.stream(),
                             missing),
            0);
  EXPECT_NE(names_out.Text().find(": added: GAME.ZIP: name alone, no description\n"), std::string::npos);
  EXPECT_EQ(names_err.Text(), "");
  EXPECT_EQ(board.ReadLines("up/FILES.BBS").back().substr(0, 9), "GAME.ZIP ");
}

TEST(ImportCommandTest, AListThatCannotBeAddedToIsNotReportedAsAdded) {
  testing::TestBoard board;
  board.WriteConfig({"up"});
  board.WriteList("up", {testing::Entry("OLD.ZIP", "old")});
  board.WriteFile("up/OLD.ZIP", 10);
  board.WriteFile("up/NEW.ZIP", 20);
  chmod(board.Path("up/FILES.BBS").c_str(), 0444);  // read-only for Quaylot, also as root
  const std::string before = board.Read("up/FILES.BBS");
  Captured out, err;
  EXPECT_EQ(RunImportCommand({"up"}, board.Path("QLT.DAT"), out.stream(), err.stream()), 1);
  EXPECT_EQ(out.Text(), "");
  EXPECT_NE(err.Text().find(": the list file could not be added to (access denied); it is as it was\n"), std::string::npos);
  EXPECT_EQ(board.Read("up/FILES.BBS"), before);
}

}  // namespace
}  // namespace quaylot
