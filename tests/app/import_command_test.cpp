#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quaylot
