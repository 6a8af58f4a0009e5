// SPDX-License-Identifier: MIT
#include "text/dos_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/byte_scan.h"

namespace quaylot {
namespace {

using namespace std::string_literals;

constexpr ScanPath kPaths[] = {ScanPath::kVector, ScanPath::kScalar};

const char* PathName(ScanPath path) { return path == ScanPath::kVector ? "vector" : "scalar"; }

// Texts of every length up to a few windows, dense with the bytes the scanners look for,
// at every alignment: each is a slice of a longer random buffer.
std::vector<std::string_view> Slices(const std::string& buffer, std::mt19937& random, int count) {
  std::vector<std::string_view> slices;
  for (int i = 0; i < count; ++i) {
    const std::size_t start = random() % 80;
    const std::size_t length = random() % (buffer.size() - start);
    slices.push_back(std::string_view(buffer).substr(start, length));
  }
  return slices;
}

std::string RandomText(std::mt19937& random, std::size_t size) {
  static const std::string alphabet = "\r\n\x1a\x19 aZ\xcd\x80\0"s;
  std::string text(size, ' ');
  for (char& c : text) c = random() % 4 == 0 ? alphabet[random() % alphabet.size()] : 'x';
  return text;
}

// Every stop the finder gives, asked from positions that move forward by chance, and now
// and then back, is the first such byte at or after the position asked from.
TEST(ByteFinder, FindsWhatALoopFindsOnEitherPath) {
  std::mt19937 random(7);
  const std::string buffer = RandomText(random, 400);
  for (const ScanPath path : kPaths) {
    for (const std::string_view text : Slices(buffer, random, 400)) {
      const char* begin = text.data();
      const char* end = begin + text.size();
      LineStops stops(begin, end, path);
      ByteFinder<ByteSet<'\x19'>> lead_ins(begin, end, path);
      for (const char* from = begin; from < end;) {
        const char* stop = begin + std::min(text.find_first_of("\r\n\x1a"s, from - begin), text.size());
        const char* lead_in = begin + std::min(text.find('\x19', from - begin), text.size());
        ASSERT_EQ(stops.Next(from), stop) << PathName(path) << " at " << from - begin << " of " << text.size();
        ASSERT_EQ(lead_ins.Next(from), lead_in) << PathName(path) << " at " << from - begin;
        ASSERT_EQ(FindLineStop(from, end, path), stop);
        const std::size_t step = random() % 90;
        from = random() % 8 == 0 && from - begin > 40 ? from - random() % 40 : from + std::max<std::size_t>(step, 1);
      }
      ASSERT_EQ(stops.Next(end), end);
    }
  }
}

TEST(CountLineEnds, CrLfCountsOnceOnEitherPath) {
  struct Case {
    std::string text;
    std::size_t ends;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"one line", 0},
      {"a\r\nb\r\n", 2},
      {"a\rb\nc", 2},
      {"\n\r", 2},
      {"\r\r\n\n", 3},
      // A CR LF pair split by the 64-byte windows counts once.
      {std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\r", 2},
      {std::string(64, 'x') + "\n\r" + std::string(63, 'y') + "\r\n", 3},
  };
  for (const ScanPath path : kPaths) {
    for (const Case& c : cases) EXPECT_EQ(CountLineEnds(c.text, path), c.ends) << PathName(path) << " " << c.text.size();
  }
  std::mt19937 random(11);
  const std::string buffer = RandomText(random, 400);
  for (const std::string_view text : Slices(buffer, random, 300)) {
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      ends += text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
    }
    for (const ScanPath path : kPaths) ASSERT_EQ(CountLineEnds(text, path), ends) << PathName(path);
  }
}

TEST(DosText, TextEndsAtCtrlZAndLinesStartAfterAnyLineEnd) {
  EXPECT_EQ(TextBeforeCtrlZ("ab\r\ncd\x1a" "ef\x1a"), "ab\r\ncd");
  EXPECT_EQ(TextBeforeCtrlZ("no mark"), "no mark");
  // A list's text ends at its end mark; stray marks before it are left out.
  struct Mark {
    std::string data;
    std::size_t end_mark;
    std::string text;
  };
  const Mark marks[] = {{"ab\r\n\x1a\x1a", 4, "ab\r\n"}, {"ab\x1a" "cd\x1a", 5, "abcd"}, {"\x1a\x1a", 0, ""},
                        {"no mark", 7, "no mark"}, {"\x1a" "a\x1a" "b", 4, "ab"}};
  for (const Mark& mark : marks) {
    std::string copy;
    EXPECT_EQ(EndMarkStart(mark.data), mark.end_mark) << mark.data;
    EXPECT_EQ(ListText(mark.data, copy), mark.text) << mark.data;
  }
  const std::string text = "one\r\ntwo\rthree\nfour";
  EXPECT_EQ(LineStartBefore(text, 1), 0u);
  EXPECT_EQ(LineStartBefore(text, 6), 5u);
  EXPECT_EQ(LineStartBefore(text, 9), 9u);
  EXPECT_EQ(LineStartBefore(text, 18), 15u);
  // The line end at each stop is passed over whole: CR LF once, LF CR as two ends.
  const std::string ends = "a\r\nb\rc\nd\n\re";
  const struct { std::size_t at, next; } stops[] = {{1, 3}, {4, 5}, {6, 7}, {8, 9}, {9, 10}, {0, 0}, {11, 11}};
  for (const auto& stop : stops) EXPECT_EQ(AfterLineEnd(ends, stop.at), stop.next) << stop.at;
}

}  // namespace
}  // namespace quaylot
