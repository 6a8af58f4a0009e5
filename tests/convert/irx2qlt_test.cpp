// SPDX-License-Identifier: MIT
// The built irx2qlt program, run as a child process on real files and real faults.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "state/program.h"
#include "text/text.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// Checks irx2qlt from outside: its exit code, its exact standard output and the files it leaves
// behind. A test puts its input into a TempDir, calls RunIrx2qlt, then compares the RunResult and
// the directory with what it expects. RunIrx2qlt forks, sets redirections, limits and user in the
// child, executes the program and collects its output from a capture file. Expected output is
// built from the shared banner, usage and completion texts and compared whole, so an extra or
// missing line fails the test.
const std::string kBanner =
    "\n"
    "------------------------------------\n"
    "IRX2QLT File Conversion Utility\n"
    "Written by the Quaylot team\n"
    "Expands IRX run codes into plain\n"
    "list files that Quaylot can read\n"
    "------------------------------------\n";
const std::string kCompleted = "***Conversion completed***\n";

// A path set at compile time wins. Otherwise two parent steps lead from the running test to the
// build root: /b/tests/convert_tests gives /b/src/convert/irx2qlt.
std::string BinaryPath() {
#ifdef IRX2QLT_PATH
  return IRX2QLT_PATH;
#else
  // The build tree's layout: tests/convert_tests beside src/convert/irx2qlt.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/convert/irx2qlt")
      .string();
#endif
}

struct RunOptions {
  std::optional<rlim_t> file_size_limit;
  std::optional<rlim_t> process_limit;  // of the user it runs as: 1 leaves no room for a thread
  // The caller keeps ownership and closes it; -1 leaves the child the tests' own standard input.
  int input_fd = -1;  // the program's standard input, when given
  bool as_unprivileged = false;  // as "nobody" when the tests run as root, so permissions hold
};

struct RunResult {
  // Also 126 when the child could not be set up, 127 when execv failed, and 128 plus the signal
  // number when a signal ended it.
  int exit_code = -1;
  std::string printed;
};

// Runs irx2qlt with `args` in `dir`; standard output is captured in a file there.
RunResult RunIrx2qlt(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options = {}) {
  const std::string binary = BinaryPath();
  const std::string printed_path = dir.Path(".printed");
  const int printed_fd = ::open(printed_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (printed_fd < 0) ADD_FAILURE() << "cannot capture output";
  std::vector<char*> argv{const_cast<char*>("irx2qlt")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const struct passwd* nobody = options.as_unprivileged && ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  // The build tree may lie under a directory only root can enter (a checkout in a
  // `mktemp -d` folder): "nobody" runs a copy of the program from the test's own folder.
  std::string program = binary;
  if (nobody != nullptr) {
    program = dir.Path(".irx2qlt");
    std::filesystem::copy_file(binary, program, std::filesystem::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(printed_fd, 1);
    if (options.input_fd >= 0) ::dup2(options.input_fd, 0);
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    if (options.file_size_limit) {
      const struct rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.process_limit) {
      const struct rlimit limit{*options.process_limit, *options.process_limit};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(126);
      // Under the address sanitizer the leak check at exit needs a thread of its own,
      // which the limit forbids; the conversion itself is what is tested here.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    if (nobody != nullptr &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
      ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(printed_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.printed = ReadFileBytes(printed_path);
  std::filesystem::remove(printed_path);
  if (program != binary) std::filesystem::remove(program);
  return result;
}

std::string ErrorBlock(const std::string& message) { return kBanner + "\n" + message + "\n\n"; }

TEST(Irx2qlt, ConvertsAFileByteForByte) {
  TempDir dir;
  // A run is the byte 0x19, the character, then a count: 0x4f gives 79 equals signs, 0x03 three
  // stars, 0x82 a line of 130. A bare line feed comes out as CR LF, and the text ends at 0x1a,
  // with its last line still completed.
  const std::string input =
      "\x19=\x4f\r\n"
      "FILES.ZIP     12345  The board's \x19*\x03 files \x19*\x03\r\n"
      "\r\n"
      "UNIX.TXT      99  lines from elsewhere\n"
      "\x19\xcd\x82\r\n"
      "last line\x1a\r\nafter the end\r\n";
  const std::string expected = std::string(79, '=') + "\r\n" +
                               "FILES.ZIP     12345  The board's *** files ***\r\n"
                               "\r\n"
                               "UNIX.TXT      99  lines from elsewhere\r\n" +
                               std::string(130, '\xcd') + "\r\n" + "last line\r\n";
  dir.Write("board.irx", input);
  dir.Write("board.lst", "an older list that is replaced");
  const RunResult run = RunIrx2qlt(dir, {"board.irx", "board.lst", "ignored"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("board.lst"), expected);
  // The line of 130 characters exceeds 127, which brings the warning; the conversion still
  // succeeds.
  EXPECT_EQ(run.printed, kBanner +
                             "\nWARNING! Output file contains lines more than 127 characters long--\n"
                             "         It will have to be edited before it can be used in Quaylot\n\n" +
                             kCompleted);
  EXPECT_EQ(dir.Read("board.irx"), input);
}

const std::string kUsage = kBanner +
                           "\n"
                           "IRX2QLT is used to convert IRX-encoded files to Quaylot<tm> format\n"
                           "by \"expanding\" IRX character compression codes (ASCII 25 codes)\n"
                           "\n"
                           "Usage:  IRX2QLT [input file] [output file]\n"
                           "\n";

TEST(Irx2qlt, TooFewArgumentsShowUsageAndTouchNothing) {
  TempDir dir;
  // "--" only ends the options, so the last case has one file name, which is too few.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"new.lst"}, std::vector<std::string>{"--", "a.irx"}}) {
    const RunResult run = RunIrx2qlt(dir, args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.printed, kUsage);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(Irx2qlt, HelpAndVersionPrintTheirTextAndSucceed) {
  TempDir dir;
  struct OptionCase {
    std::vector<std::string> args;
    std::string printed;
  };
  const std::vector<OptionCase> cases = {
      {{"--help"}, kUsage},
      {{"-h", "in.irx", "out.lst"}, kUsage},
      {{"--version"}, std::string("irx2qlt ") + kVersion + "\n"},
      {{"-V"}, std::string("irx2qlt ") + kVersion + "\n"},
      {{"--vers"}, std::string("irx2qlt ") + kVersion + "\n"},
      {{"in.irx", "out.lst", "--help"}, kUsage},  // an option after the names counts too
  };
  for (const OptionCase& c : cases) {
    const RunResult run = RunIrx2qlt(dir, c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0];
    EXPECT_EQ(run.printed, c.printed) << c.args[0];
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.args[0];
  }
  // An option it does not know is refused with the usage, and no file is touched.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "in.irx", "out.lst"}, std::vector<std::string>{"in.irx", "out.lst", "--fast"}}) {
    const RunResult refused = RunIrx2qlt(dir, args);
    EXPECT_EQ(refused.exit_code, 2) << args[0];
    EXPECT_EQ(refused.printed,
              std::string("irx2qlt: unknown option '") + (args[0] == "-x" ? "-x" : "--fast") + "'\n" + kUsage);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // After "--", names that begin with a dash are files.
  dir.Write("--help", "ab\x19-\x03\r\n");
  const RunResult run = RunIrx2qlt(dir, {"--", "--help", "-out.lst"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.printed, kBanner + kCompleted);
  EXPECT_EQ(dir.Read("-out.lst"), "ab---\r\n");
}

// A file name is printed back in messages: a control byte in it must never reach the
// terminal, where an escape sequence could retitle or clear it.
TEST(Irx2qlt, ControlBytesInNamesArePrintedEscaped) {
  TempDir dir;
  dir.Write("in.irx", "text\r\n");
  const RunResult missing = RunIrx2qlt(dir, {"\x1b]0;owned\x07.irx", "out.lst"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.printed, ErrorBlock("ERROR: Input file \\x1B]0;OWNED\\x07.IRX not found"));
  const RunResult same = RunIrx2qlt(dir, {"in.irx", "./\x1b[2J/../in.irx"});
  EXPECT_EQ(same.exit_code, 1);
  EXPECT_EQ(same.printed, ErrorBlock("ERROR: Can't create output file ./\\x1B[2J/../IN.IRX"));
  // 0x9B is CSI to an 8-bit terminal.
  const RunResult eight_bit = RunIrx2qlt(dir, {"\x9b" "2J.irx", "out.lst"});
  EXPECT_EQ(eight_bit.printed, ErrorBlock("ERROR: Input file \\x9B2J.IRX not found"));
}

TEST(Irx2qlt, FailuresEndWithAMessageAndExitCode1) {
  TempDir dir;
  dir.Write("in.irx", "ab\x19-\x03\r\n");
  dir.Write("kept.lst", "keep me");
  ::chmod(dir.Path("kept.lst").c_str(), 0444);
  dir.MakeDir("sub");
  // /dev/full can be opened but refuses writes with "No space left on device", which reaches the
  // write error rather than the create error.
  std::filesystem::create_symlink("/dev/full", dir.Path("full.lst"));
  // Both links lead to the same file as in.irx under another name, so comparing names would not
  // find that output and input are one.
  std::filesystem::create_symlink("in.irx", dir.Path("link.irx"));
  std::filesystem::create_hard_link(dir.Path("in.irx"), dir.Path("hard.irx"));
  struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<ErrorCase> cases = {
      {{"missing.irx", "out.lst"}, "ERROR: Input file MISSING.IRX not found"},
      {{"nodir/in.irx", "out.lst"}, "ERROR: Input file NODIR/IN.IRX not found"},
      {{"sub", "out.lst"}, "ERROR: Can't open input file SUB (Is a directory)"},
      {{"in.irx", "nodir/out.lst"}, "ERROR: Can't create output file NODIR/OUT.LST"},
      {{"in.irx", "sub"}, "ERROR: Can't create output file SUB"},
      {{"in.irx", "kept.lst"}, "ERROR: Can't create output file KEPT.LST"},
      {{"in.irx", "full.lst"}, "ERROR: Can't write output file FULL.LST (No space left on device)"},
      {{"in.irx", "in.irx"}, "ERROR: Output file IN.IRX is the input file"},
      {{"in.irx", "./sub/../in.irx"}, "ERROR: Output file ./SUB/../IN.IRX is the input file"},
      {{"in.irx", "link.irx"}, "ERROR: Output file LINK.IRX is the input file"},
      {{"link.irx", "hard.irx"}, "ERROR: Output file HARD.IRX is the input file"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult run = RunIrx2qlt(dir, c.args);
    EXPECT_EQ(run.exit_code, 1) << c.message;
    EXPECT_EQ(run.printed, ErrorBlock(c.message));
    EXPECT_FALSE(dir.Exists("out.lst")) << c.message;
  }
  // Four cases named this file as the output; opening it with truncation before the comparison
  // would have emptied it.
  EXPECT_EQ(dir.Read("in.irx"), "ab\x19-\x03\r\n");
  EXPECT_EQ(dir.Read("kept.lst"), "keep me");
}

// Cut short in the first piece written, and in one written while the next was converted.
TEST(Irx2qlt, OutputCutShortByTheFileSizeLimit) {
  TempDir dir;
  // Each line is 23 bytes here and 40 once its run of 20 dots is expanded: 130,435 lines become
  // 5,217,400 bytes, beyond both limits below.
  std::string input;
  while (input.size() < 3000000) input += "A line of the list\x19.\x14\r\n";
  dir.Write("in.irx", input);
  for (const rlim_t limit : {rlim_t{4096}, rlim_t{3} << 20}) {
    RunOptions options;
    options.file_size_limit = limit;
    const RunResult run = RunIrx2qlt(dir, {"in.irx", "out.lst"}, options);
    // By default SIGXFSZ would kill a process that writes past the limit, giving a code above 128;
    // 1 shows that the program reported the failure itself.
    EXPECT_EQ(run.exit_code, 1) << limit;
    EXPECT_EQ(run.printed, ErrorBlock("ERROR: Can't write output file OUT.LST (File too large)")) << limit;
  }
}

// From a pipe into a pipe. The pipe holds a whole read block with a Ctrl-Z in it and stays
// open: the text ends at the Ctrl-Z, and nothing is read past it, where a read would wait
// for ever.
TEST(Irx2qlt, ConvertsFromAPipeIntoAPipe) {
  TempDir dir;
  constexpr std::size_t kPipeSize = 1 << 20;
  std::string input;
  while (input.size() < kPipeSize - 1000) input += "A line of the list\x19.\x14\r\n";
  input += "\x1a";
  // 45,547 lines make 1,047,581 bytes; after the Ctrl-Z, 994 x's fill the block. None of them may
  // show up in the output.
  input.resize(kPipeSize, 'x');
  dir.Write("in.irx", input);
  // The same input converted between plain files gives the reference for the piped result.
  ASSERT_EQ(RunIrx2qlt(dir, {"in.irx", "file.lst"}).exit_code, 0);

  int in_pipe[2];
  // Close-on-exec keeps the write end out of the program; otherwise its own copy would hold the
  // pipe open after the watchdog closes ours. The dup2 onto standard input does not inherit the
  // flag.
  ASSERT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
  // The pipe must take the whole input at once, as nothing reads it yet and the write below would
  // block. The call returns the real capacity, which may be rounded up.
  ASSERT_GE(::fcntl(in_pipe[1], F_SETPIPE_SZ, kPipeSize), static_cast<int>(kPipeSize));
  ASSERT_EQ(::write(in_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ASSERT_EQ(::mkfifo(dir.Path("out.fifo").c_str(), 0600), 0);
  std::string piped;
  // Opening a FIFO for reading waits for a writer, so this needs its own thread. The loop ends
  // when the program closes its end.
  std::thread drainer([&] {
    const int fd = ::open(dir.Path("out.fifo").c_str(), O_RDONLY);
    char block[65536];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) piped.append(block, static_cast<std::size_t>(got));
    ::close(fd);
  });
  // Should the program wait on the pipe, the pipe is closed after a while, and that fails.
  std::mutex mutex;
  std::condition_variable changed;
  bool converter_done = false, waited_too_long = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // wait_for tests the flag before it sleeps, so a run that ends early is not missed. After 20
    // seconds the close below gives a waiting read its end of file.
    waited_too_long = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return converter_done; });
    ::close(in_pipe[1]);
  });
  RunOptions options;
  options.input_fd = in_pipe[0];
  const RunResult run = RunIrx2qlt(dir, {"/dev/stdin", "out.fifo"}, options);
  {
    std::lock_guard lock(mutex);
    converter_done = true;
  }
  changed.notify_all();
  // Both joins must come before `waited_too_long` and `piped` are read, since the threads write
  // them.
  watchdog.join();
  drainer.join();
  ::close(in_pipe[0]);
  EXPECT_FALSE(waited_too_long);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.printed, kBanner + kCompleted);
  EXPECT_EQ(piped, dir.Read("file.lst"));
  // 45,547 lines of 40 bytes are 1,821,880, above 1,048,576.
  EXPECT_GT(piped.size(), kPipeSize);  // more than one piece written
}

// Where no thread may start, the reads and writes that would run beside the conversion
// run in it.
TEST(Irx2qlt, ConvertsWhereNoThreadMayStart) {
  // The folder is opened to everyone because "nobody" has to create limited.lst in it.
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  std::string input;
  while (input.size() < 3000000) input += "A line of the list\x19.\x14\r\n";
  dir.Write("in.irx", input);
  ::chmod(dir.Path("in.irx").c_str(), 0644);
  // Run without limits, as the reference for the limited run.
  ASSERT_EQ(RunIrx2qlt(dir, {"in.irx", "free.lst"}).exit_code, 0);
  RunOptions options;
  options.as_unprivileged = true;
  options.process_limit = 1;
  const RunResult run = RunIrx2qlt(dir, {"in.irx", "limited.lst"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.printed, kBanner + kCompleted);
  EXPECT_EQ(dir.Read("limited.lst"), dir.Read("free.lst"));
}

TEST(Irx2qlt, PermissionsAreHonoured) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  dir.Write("in.irx", "text\r\n");
  dir.Write("secret.irx", "text\r\n");
  // Mode 0555 lets a user enter but not create files, and mode 0 on secret.irx denies reading;
  // both bind the owner too, so the test also holds when not run as root.
  dir.MakeDir("ro");
  ::chmod(dir.Path("in.irx").c_str(), 0644);
  ::chmod(dir.Path("secret.irx").c_str(), 0);
  ::chmod(dir.Path("ro").c_str(), 0555);
  RunOptions options;
  options.as_unprivileged = true;
  RunResult run = RunIrx2qlt(dir, {"in.irx", "ro/out.lst"}, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.printed, ErrorBlock("ERROR: Can't create output file RO/OUT.LST"));
  EXPECT_FALSE(dir.Exists("ro/out.lst"));
  // As "nobody" the program could not create out.lst here either, so the expected message also
  // shows that the input is opened first.
  run = RunIrx2qlt(dir, {"secret.irx", "out.lst"}, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.printed, ErrorBlock("ERROR: Can't open input file SECRET.IRX (Permission denied)"));
  EXPECT_FALSE(dir.Exists("out.lst"));
}

}  // namespace
}  // namespace quaylot
