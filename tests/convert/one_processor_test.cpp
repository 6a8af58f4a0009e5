// SPDX-License-Identifier: MIT
// On a single processor the converter's reads and writes take turns with its conversion
// anyway: it starts no side thread there, and writes the same bytes.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "convert/run_coded_text.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::TempDir;

int ThreadsOfThisProcess() {
  int threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// Keeps the calling thread, and the threads it starts, on the first `count` processors
// it may use; false when it may use fewer.
bool KeepToProcessors(int count) {
  cpu_set_t allowed, chosen;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    ++taken;
  }
  return CPU_COUNT(&chosen) == count && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

TEST(UsableProcessors, CountsTheProcessorsTheThreadMayRunOn) {
  int on_one = 0, on_two = 0;
  std::thread([&] {
    if (KeepToProcessors(2)) on_two = UsableProcessors();
    if (KeepToProcessors(1)) on_one = UsableProcessors();
  }).join();
  EXPECT_EQ(on_one, 1);
  if (on_two == 0) GTEST_SKIP() << "this process may use a single processor";
  EXPECT_EQ(on_two, 2);
}

// The output goes into a pipe: when its first bytes arrive, whoever wrote them is
// running, and a side thread would be counted then.
TEST(ConvertOnOneProcessor, NoSideThreadAndTheSameBytes) {
  TempDir dir;
  std::string input;
  for (int i = 0; input.size() < 3 * kReadBlockSize; ++i) {
    input += "F" + std::to_string(i) + ".ZIP\x19 \x06" "a file\x19.\x05" "more\r\n";
    if (i % 5 == 0) input += "a line as it is written, number " + std::to_string(i) + "\r\n";
  }
  dir.Write("in.irx", input);
  const auto convert = [&](const std::string& output) {
    HostFile in, out;
    ASSERT_EQ(in.OpenForReading(dir.Path("in.irx")), 0);
    ASSERT_EQ(out.OpenForWriting(dir.Path(output)), 0);
    EXPECT_EQ(ConvertRunCodedText(in, out).failure, ConversionOutcome::Failure::kNone);
    EXPECT_EQ(out.Close(), 0);
  };
  convert("free.lst");

  ASSERT_EQ(::mkfifo(dir.Path("out.fifo").c_str(), 0600), 0);
  const int threads_before = ThreadsOfThisProcess();
  std::thread converter([&] {
    ASSERT_TRUE(KeepToProcessors(1));
    convert("out.fifo");
  });
  const int fd = ::open(dir.Path("out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string piped(65536, '\0');
  const ssize_t first = ::read(fd, piped.data(), piped.size());
  ASSERT_GT(first, 0);
  EXPECT_EQ(ThreadsOfThisProcess(), threads_before + 1) << "only the converting thread runs";
  piped.resize(static_cast<std::size_t>(first));
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) piped.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  converter.join();
  EXPECT_EQ(piped, dir.Read("free.lst"));
}

}  // namespace
}  // namespace quaylot
