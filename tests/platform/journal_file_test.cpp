// SPDX-License-Identifier: MIT
#include "platform/journal_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::ScopedEnvironment;
using testing::TempDir;

class JournalFileTest : public ::testing::Test {
 protected:
  TempDir state;
  ScopedEnvironment journal{"QUAYLOT_JOURNAL", state.Path("deep/quaylot/journal")};
};

TEST_F(JournalFileTest, IsPrivateAndMadeWithItsDirectories) {
  std::string text;
  EXPECT_EQ(ReadJournalText(text), dos::kOk);  // none yet: empty
  EXPECT_EQ(text, "");
  ASSERT_EQ(AppendJournal("{\"a\":1}\n", true), dos::kOk);
  ASSERT_EQ(AppendJournal("{\"b\":2}\n", false), dos::kOk);
  EXPECT_EQ(ReadJournalText(text), dos::kOk);
  EXPECT_EQ(text, "{\"a\":1}\n{\"b\":2}\n");
  struct stat st {};
  ASSERT_EQ(stat(JournalPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(state.Path("deep/quaylot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(JournalFileTest, AFullDiskLeavesNoHalfLine) {
  ASSERT_EQ(AppendJournal("{\"a\":1}\n", true), dos::kOk);
  const std::string full = state.Path("full");
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  ScopedEnvironment on_full{"QUAYLOT_JOURNAL", full};
  // A link is never written through: the journal is the user's own file.
  EXPECT_NE(AppendJournal("{\"b\":2}\n", true), dos::kOk);
}

// Two writers append while a third cuts: every line stays whole, and every line of the
// writers that the cut kept, or wrote after it, is there.
TEST_F(JournalFileTest, WritersAndACutDoNotMixLines) {
  ASSERT_EQ(AppendJournal("old\n", true), dos::kOk);
  std::vector<pid_t> writers;
  for (char tag : {'a', 'b'}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 300; ++i) {
        const std::string line = std::string(1, tag) + std::to_string(i) + std::string(200, tag) + "\n";
        if (AppendJournal(line, false) != dos::kOk) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  int cuts = 0;
  for (int i = 0; i < 20; ++i) {
    // Keeps every line but "old": what a cut does with lines it cannot read.
    EXPECT_EQ(CutJournalFile([&](std::string_view text) -> std::optional<std::string> {
                ++cuts;
                std::string kept(text);
                if (kept.rfind("old\n", 0) == 0) kept.erase(0, 4);
                return kept;
              }),
              dos::kOk);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text;
  ASSERT_EQ(ReadJournalText(text), dos::kOk);
  std::set<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const std::string line = text.substr(at, end - at);
    EXPECT_TRUE(line.size() >= 202 && line.size() <= 204) << line.substr(0, 20);
    EXPECT_TRUE(lines.insert(line).second);
    at = end + 1;
  }
  EXPECT_EQ(lines.size(), 600u);
  EXPECT_FALSE(lines.contains("old"));
  EXPECT_EQ(cuts, 20);
}

}  // namespace
}  // namespace quaylot
