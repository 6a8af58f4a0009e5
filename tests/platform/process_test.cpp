// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Runs small shell scripts as real child processes and checks the exit status that comes back,
// along with lookups of environment variables and a reading of the heap. Each script is written
// into a temporary directory that must outlive the run, and is made executable here, since a file
// without that bit cannot be started. Tests that change the environment or the signal state put it
// back, because all of them share one process.
std::string Script(const TempDir& temp, const std::string& name, const std::string& body) {
  temp.Write(name, "#!/bin/sh\n" + body + "\n");
  chmod(temp.Path(name).c_str(), 0755);
  return temp.Path(name);
}

TEST(ProcessTest, CommandInterpreterPrefersComspecThenShell) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  // An empty value counts as unset: with COMSPEC "" the choice falls to SHELL, and with both empty
  // to /bin/sh.
  for (const Case& c : {Case{"/bin/dash", "/bin/bash", "/bin/dash"}, Case{"", "/bin/bash", "/bin/bash"},
                        Case{nullptr, "/bin/bash", "/bin/bash"}, Case{nullptr, nullptr, "/bin/sh"},
                        Case{"", "", "/bin/sh"}}) {
    ScopedEnv comspec("COMSPEC", c.comspec);
    ScopedEnv shell("SHELL", c.shell);
    EXPECT_EQ(CommandInterpreter(), c.expected);
  }
}

TEST(ProcessTest, GetEnvTellsUnsetFromEmpty) {
  ScopedEnv empty("QUAYLOT_TEST_EMPTY", "");
  ScopedEnv unset("QUAYLOT_TEST_UNSET", nullptr);
  EXPECT_EQ(GetEnv("QUAYLOT_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(GetEnv("QUAYLOT_TEST_UNSET"), std::nullopt);
}

TEST(ProcessTest, RunProgramGivesTheExitStatusOrMinusOne) {
  TempDir temp;
  EXPECT_EQ(RunProgram(Script(temp, "three", "exit 3")), 3);
  EXPECT_EQ(RunProgram(Script(temp, "zero", "exit 0")), 0);
  // A program that cannot be started gives -1, which no exit status (0 to 255) can be mistaken
  // for.
  EXPECT_EQ(RunProgram(temp.Path("absent")), -1);
  temp.Write("not-executable", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(RunProgram(temp.Path("not-executable")), -1);
  EXPECT_EQ(RunProgram(""), -1);
}

TEST(ProcessTest, ChildStartsWithDefaultSignalsAndNothingBlocked) {
  TempDir temp;
  // The program ignores SIGTERM and blocks SIGUSR1; the child must do neither.
  struct sigaction ignore {}, old_term {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // An ignored signal and a blocked mask both pass through fork and exec, so without a reset the
  // child would inherit them.
  sigaction(SIGTERM, &ignore, &old_term);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &old_mask);

  // If SIGTERM were still ignored, the script would outlive its own kill and reach "exit 0",
  // giving 0 instead of 143 (128 + 15).
  const int killed = RunProgram(Script(temp, "term", "kill -TERM $$\nexit 0"));
  // SigBlk is a hexadecimal mask: any digit but 0 means a blocked signal and exits 1. Not finding
  // the line also exits 1, so 0 comes only from a mask that was read.
  const int blocked = RunProgram(
      // Read with the shell's own builtins: a forked grep would see the mask the shell
      // sets for a moment around its fork, not the one it was started with.
      Script(temp, "mask",
             "while read -r key value; do\n"
             "  if [ \"$key\" = SigBlk: ]; then case \"$value\" in *[!0]*) exit 1;; *) exit 0;; esac; fi\n"
             "done < /proc/$$/status\nexit 1"));

  // Restored before the results are checked, so a failure cannot leave the changed state to later
  // tests.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  EXPECT_EQ(killed, 128 + SIGTERM);
  EXPECT_EQ(blocked, 0);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(ProcessTest, HeapInUseGrowsWithAllocations) {
  if (kOwnAllocator) GTEST_SKIP() << "the address sanitizer's allocator keeps its own books";
  const std::int64_t before = HeapInUse();
  std::vector<std::unique_ptr<char[]>> blocks;
  // The vector keeps the blocks alive until the second reading; its own storage and the
  // allocator's overhead can only add to the million bytes asked for.
  for (int i = 0; i < 1000; ++i) blocks.emplace_back(new char[1000]);
  EXPECT_GE(HeapInUse() - before, 1000 * 1000);
}

}  // namespace
}  // namespace quaylot
