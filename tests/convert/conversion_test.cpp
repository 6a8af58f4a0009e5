// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "convert/run_coded_text.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using namespace std::string_literals;
using testing::TempDir;

const std::string kCompleted = "***Conversion completed***\n";
const std::string kWarning =
    "\nWARNING! Output file contains lines more than 127 characters long--\n"
    "         It will have to be edited before it can be used in Quaylot\n\n";

// Converts `input` through real files, read `block_size` bytes at a time and written
// `write_size` bytes at a time, and returns the bytes written.
std::string Convert(const std::string& input, std::size_t block_size = kReadBlockSize,
                    std::size_t write_size = kWriteBlockSize) {
  TempDir dir;
  dir.Write("in.irx", input);
  HostFile in, out;
  EXPECT_EQ(in.OpenForReading(dir.Path("in.irx")), 0);
  EXPECT_EQ(out.OpenForWriting(dir.Path("out.lst")), 0);
  const ConversionOutcome result = ConvertRunCodedText(in, out, block_size, write_size);
  EXPECT_EQ(result.failure, ConversionOutcome::Failure::kNone);
  EXPECT_EQ(out.Close(), 0);
  return dir.Read("out.lst");
}

// Runs the whole program in-process and returns what it printed.
std::string RunInProcess(const std::vector<std::string>& args, int* exit_code) {
  std::vector<const char*> argv{"irx2qlt"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  *exit_code = RunConverter(static_cast<int>(argv.size()), argv.data(), out);
  std::fclose(out);
  std::string printed(buffer, size);
  std::free(buffer);
  return printed;
}

struct LineCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(ConvertLines, RunCodesExpandLeftToRightWithinTheLineLimit) {
  const std::string dashes255(255, '-');
  const std::vector<LineCase> cases = {
      {"one code", "AB\x19-\x05" "C", "AB-----C"},
      {"two codes", "\x19=\x03x\x19-\x02|", "===x--|"},
      {"count zero", "a\x19*\0b"s, "ab"},
      {"count 255", "\x19-\xff", dashes255},
      {"run cut at 255", "ab\x19-\xff", "ab" + std::string(253, '-')},
      {"text after a long run is cut", "\x19-\xfa" "0123456789", std::string(250, '-') + "01234"},
      // The cut lands inside the second code: its lead-in stays, without character and count.
      {"cut leaves a code short", "\x19-\xfd" "x\x19=\x14", std::string(253, '-') + "x\x19"},
      {"code short at the end", "ab\x19", "ab\x19"},
      {"code short by one", "ab\x19-", "ab\x19-"},
      {"code of byte 25", "\x19\x19\x03z", "\x19\x19\x19z"},
      {"code after a run of byte 25", "\x19\x19\x03\x19-\x02", "\x19\x19\x19--"},
      {"no codes", "FILE.ZIP   12345  A file", "FILE.ZIP   12345  A file"},
      {"input line cut at 255", std::string(300, 'x'), std::string(255, 'x')},
      {"code cut short by the read", std::string(254, 'x') + "\x19-\x05", std::string(254, 'x') + "\x19"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(Convert(c.in + "\r\n"), c.out + "\r\n") << c.name;
}

TEST(ConvertLines, DosTextLinesEndAndTheFileEnds) {
  const std::vector<LineCase> cases = {
      {"empty input", "", "\r\n"},
      {"only Ctrl-Z", "\x1a", "\r\n"},
      {"Ctrl-Z before anything else", "\x1a" "A\x19\r\n", "\r\n"},
      {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"last line without an end", "a\r\nb", "a\r\nb\r\n"},
      {"empty lines", "\r\n\r\n", "\r\n\r\n"},
      {"lone LF and lone CR", "a\nb\rc\r\n\r\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
      {"CR then CR LF", "a\r\r\n", "a\r\n\r\n"},
      {"LF then CR", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"Ctrl-Z after a line", "a\r\n\x1a" "junk\r\n", "a\r\n"},
      {"Ctrl-Z inside a line", "ab\x1a" "cd\r\n", "ab\r\n"},
      {"rest of a long line skipped", std::string(300, 'x') + "\r\nnext", std::string(255, 'x') + "\r\nnext\r\n"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.name;
}

// Input and expected output built side by side, to put line ends on the reader's block edges.
struct TextBuilder {
  std::string in, out;
  void Add(const std::string& line, const std::string& end = "\r\n") { Add(line, end, line); }
  void Add(const std::string& line, const std::string& end, const std::string& written) {
    in += line + end;
    out += written + "\r\n";
  }
  // Short LF-ended lines until the input is `length` long.
  void FillTo(std::size_t length) {
    while (in.size() < length) Add(std::string(std::min<std::size_t>(length - in.size(), 80) - 1, 'f'), "\n");
  }
};

TEST(ConvertLines, LinesAcrossReadBlocks) {
  constexpr std::size_t kBlock = kReadBlockSize;
  struct BlockCase {
    const char* name;
    TextBuilder text;
  };
  std::vector<BlockCase> cases(7);
  cases[0].name = "CR ends one block, its LF starts the next";
  cases[0].text.FillTo(kBlock - 5);
  cases[0].text.Add("tail");
  cases[0].text.Add("next");
  cases[1].name = "line split by the block edge";
  cases[1].text.FillTo(kBlock - 10);
  cases[1].text.Add("0123456789abcdef");
  cases[2].name = "long line split by the block edge";
  cases[2].text.FillTo(kBlock - 100);
  cases[2].text.Add(std::string(300, 'L'), "\r\n", std::string(255, 'L'));
  cases[2].text.Add("after");
  cases[3].name = "file ends on the block edge";
  cases[3].text.FillTo(kBlock);
  cases[4].name = "Ctrl-Z opens the next block";
  cases[4].text.FillTo(kBlock);
  cases[4].text.in += "\x1a" "ignored\r\n";
  cases[5].name = "code split by the block edge";
  cases[5].text.FillTo(kBlock - 2);
  cases[5].text.Add("\x19-\x05" "x", "\r\n", "-----x");
  cases[6].name = "lone CR ends one block";
  cases[6].text.FillTo(kBlock - 5);
  cases[6].text.Add("tail", "\r");
  cases[6].text.Add("next", "\r\n");
  for (const BlockCase& c : cases) {
    ASSERT_EQ(Convert(c.text.in), c.text.out) << c.name;
  }
}

// Converts `input` into a pipe that is read only after a pause, so that the writes wait
// and the conversion with them; returns the bytes that came through.
std::string ConvertIntoAPausedPipe(const std::string& input, std::size_t block_size, std::size_t write_size) {
  TempDir dir;
  dir.Write("in.irx", input);
  EXPECT_EQ(::mkfifo(dir.Path("out.fifo").c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] {
    const int fd = ::open(dir.Path("out.fifo").c_str(), O_RDONLY);
    // The pause is what is tested: the converter's writes must wait for a late reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char block[65536];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) piped.append(block, static_cast<std::size_t>(got));
    ::close(fd);
  });
  HostFile in, out;
  EXPECT_EQ(in.OpenForReading(dir.Path("in.irx")), 0);
  EXPECT_EQ(out.OpenForWriting(dir.Path("out.fifo")), 0);
  EXPECT_EQ(ConvertRunCodedText(in, out, block_size, write_size).failure, ConversionOutcome::Failure::kNone);
  EXPECT_EQ(out.Close(), 0);
  reader.join();
  return piped;
}

// An input of many read blocks and an output of many write buffers: while one block is
// converted the next is read, and while one buffer fills the full ones are written, so
// every block and buffer must be handed over whole, in order, and never reused too soon,
// even when the writes are held up.
TEST(ConvertLines, LargeFilesComeOutWholeAndInOrder) {
  TextBuilder text;
  for (int i = 0; text.in.size() < 3 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    text.Add("F" + n + ".ZIP\x19 \x04" + n + "\x19.\x03" + "a file", "\r\n", "F" + n + ".ZIP    " + n + "...a file");
    if (i % 3 == 0) text.Add("a line as it is written, number " + n);
    if (i % 7 == 0) text.Add("\x19=\x4f", "\n", std::string(79, '='));
  }
  struct Sizes {
    std::size_t block, write;
  };
  for (const Sizes sizes : {Sizes{kReadBlockSize, kWriteBlockSize}, Sizes{4096, 2 * 4096}, Sizes{1000, 3 * 4096},
                            Sizes{65536, 16 * 4096}}) {
    ASSERT_EQ(Convert(text.in, sizes.block, sizes.write), text.out) << sizes.block << " " << sizes.write;
  }
  EXPECT_EQ(ConvertIntoAPausedPipe(text.in, 4096, 2 * 4096), text.out);
}

// A sample of every kind of line and code, with the output irx2qlt gave for it before its
// reading was rewritten to expand straight into the output block, pinned byte for byte.
// Read in blocks of every small size, the edges fall on every byte of a code and of a
// line end.
TEST(ConvertLines, SampleGivesThePinnedOutputWhateverTheBlockSize) {
  const std::string dir = QUAYLOT_SOURCE_DIR "/tests/data/convert/";
  const std::string input = testing::ReadFileBytes(dir + "lists.irx");
  const std::string expected = testing::ReadFileBytes(dir + "lists.lst");
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(expected.empty());
  for (std::size_t block = 1; block <= 300; block += block < 70 ? 1 : 23) {
    ASSERT_EQ(Convert(input, block), expected) << "blocks of " << block;
  }
  EXPECT_EQ(Convert(input), expected);
  // A Ctrl-Z after the last line changes nothing.
  EXPECT_EQ(Convert(input + "\x1a" "ignored\r\n", 7), expected);
}

TEST(ConvertLines, ReadFailureIsReported) {
  TempDir dir;
  // The process's own memory read from address 0, which is never mapped: a real read
  // error (EIO).
  HostFile in, out;
  ASSERT_EQ(in.OpenForReading("/proc/self/mem"), 0);
  ASSERT_EQ(out.OpenForWriting(dir.Path("out.lst")), 0);
  const ConversionOutcome outcome = ConvertRunCodedText(in, out);
  EXPECT_EQ(outcome.failure, ConversionOutcome::Failure::kRead);
  EXPECT_EQ(outcome.error, EIO);
  EXPECT_EQ(dir.Read("out.lst"), "");
}

TEST(LongLineWarning, GivenOnceForLinesOver127) {
  struct WarningCase {
    const char* name;
    std::string in;
    bool warned;
  };
  const std::vector<WarningCase> cases = {
      {"127 characters", std::string(127, 'a') + "\r\n", false},
      {"128 characters", std::string(128, 'a') + "\r\n", true},
      {"128 once expanded", "ab\x19-\x7e\r\n", true},
      {"127 once expanded", "ab\x19-\x7d\r\n", false},
      {"many long lines", "short\r\n" + std::string(200, 'a') + "\r\n" + std::string(255, 'b') + "\r\n", true},
  };
  TempDir dir;
  for (const WarningCase& c : cases) {
    dir.Write("in.irx", c.in);
    int code = -1;
    const std::string printed = RunInProcess({dir.Path("in.irx"), dir.Path("out.lst")}, &code);
    EXPECT_EQ(code, 0) << c.name;
    const std::string tail = (c.warned ? kWarning : "") + kCompleted;
    ASSERT_GE(printed.size(), tail.size()) << c.name;
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << c.name;
    EXPECT_EQ(printed.find("WARNING!") != std::string::npos, c.warned) << c.name;
    EXPECT_EQ(printed.find("WARNING!"), printed.rfind("WARNING!")) << c.name;
  }
}

}  // namespace
}  // namespace quaylot
