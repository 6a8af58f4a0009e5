// SPDX-License-Identifier: MIT
#include "text/text.h"

#include <gtest/gtest.h>

namespace quaylot {
namespace {

TEST(PrintableText, ControlBytesAreShownEscapedAndTheRestStays) {
  const struct { std::string in, out; } cases[] = {
      {"C:\\BBS\\UTILS", "C:\\BBS\\UTILS"},
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f\x1f ", "\\x7F\\x1F "},
      {"\xb3\xc4\xda", "\xb3\xc4\xda"},  // code page 437 box characters are printable bytes
      // A C1 control in UTF-8 (U+009B is CSI to xterm) is escaped; other UTF-8 stays.
      {"a\xc2\x9b" "31m \xc2\xa0\xc3\xa9", "a\\xC2\\x9B31m \xc2\xa0\xc3\xa9"},
      // A raw byte 0x80 to 0x9F is a C1 control to an 8-bit terminal (0x9B is CSI).
      {"C:\\\x9b" "2J\x80\x9f\xa0", "C:\\\\x9B2J\\x80\\x9F\xa0"},
      // A UTF-8 character with such a byte in it goes escaped whole, never in halves.
      {"\xc3\x84rger \xe2\x82\xac \xc3\xa4", "\\xC3\\x84rger \\xE2\\x82\\xAC \xc3\xa4"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.in;
}

TEST(CaseAndBlanks, AsciiOnlyAndOneSeparator) {
  EXPECT_EQ(UpperCase("files.bbs \x84"), "FILES.BBS \x84");
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('\x8e'), '\x8e');
  EXPECT_EQ(StripTrailingBackslash("/srv/bbs//"), "/srv/bbs/");
  EXPECT_EQ(TrimTrailingBlanks("A  \t  "), "A  \t");
  EXPECT_EQ(PadRight("AB", 4), "AB  ");
  EXPECT_EQ(PadRight("ABCDE", 4), "ABCDE");
  EXPECT_EQ(FitWithMark("C:\\BBS", 6), "C:\\BBS");
  EXPECT_EQ(FitWithMark("C:\\BBS\\UTILS", 6), "C:\\BB~");
  EXPECT_EQ(FitWithMark("AB", 0), "");
}

}  // namespace
}  // namespace quaylot
