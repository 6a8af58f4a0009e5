// SPDX-License-Identifier: MIT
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

TEST(ImportCommandTest, WithoutAnArchiveReaderTheNamesAreAddedAndTheReaderIsNamedOnce) {
  testing::TestBoard board;
  board.WriteConfig({"up", "more"});
  for (const char* area : {"up", "more"}) {
    board.dir().Write(std::string(area) + "/GAME.ZIP", testing::MakeArchive({{"FILE_ID.DIZ", std::string(area) + "\r\n"}}));
  }
  const ArchiveLibrary missing("libnone.so.13");
  Captured out, err;
  const int code = RunImportCommand({"up", "more"}, board.Path("QLT.DAT"), out.stream(), err.stream(), missing);
  EXPECT_EQ(code, 0);
  const std::string printed = out.Text();
  EXPECT_NE(printed.find(": added: GAME.ZIP: name alone, no description (archive reader missing)\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(err.Text(), "quaylot: warning: the archive reader is missing (" + missing.Problem() +
                            "); files are added without descriptions\n");
  for (const char* area : {"up", "more"}) {
    EXPECT_EQ(board.ReadLines(std::string(area) + "/FILES.BBS").back().substr(0, 9), "GAME.ZIP ") << area;
  }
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
