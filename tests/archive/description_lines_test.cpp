// SPDX-License-Identifier: MIT
#include "archive/description_lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quaylot {
namespace {

using Lines = std::vector<std::string>;

TEST(DescriptionLinesTest, CleansEachLine) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"before\x1a" "after", {"before"}},
      {"\r\n\r\n  \r\nfirst\r\n\r\nthird\r\n\r\n   \r\n", {"first", "", "third"}},
      {"trailing blanks   \r\n", {"trailing blanks"}},
      {"A\tB\r\n1234567\tC\r\n12345678\tD", {"A       B", "1234567 C", "12345678        D"}},
      {"\x1b[1;33mYellow\x1b[0m text\x1b[K", {"Yellow text"}},
      {"\x1b" "cReset\x1b[", {"Reset"}},
      // A string sequence (a window title, a hyperlink) goes with its text, to BEL or ST.
      {"\x1b]0;window title\x07Tool\x1b]8;;http://x\x1b\\ v1\x1bPq#0;1\x1b\\!", {"Tool v1!"}},
      {"cut \x1b]2;no end", {"cut"}},
      {std::string("a\x01\x07\x08" "b\x7f" "c\x00" "d", 9), {"abcd"}},
      {std::string("\xc9\xcd\xcd\xbb box \xb0\xb1\xb2"), {"\xc9\xcd\xcd\xbb box \xb0\xb1\xb2"}},
      // Colour codes in the list's own forms stay whole; anything else after byte 22 does not.
      {"\x16\x01\x10\x8eNEW\x16\x01\x4f!\x16\x02", {"\x16\x01\x10\x8eNEW\x16\x01\x4f!\x16\x02"}},
      {"\x16" "A\x16\x01\x05" "B\x16\x01\x10\x05" "C\x16", {"ABC"}},
      {"\x16\x01\x1e" "x", {"x"}},
      // A code whose value is a blank (attribute 32) at the end is no trailing blank.
      {"green on black \x16\x01 ", {"green on black \x16\x01 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DescriptionLines(c.text), c.lines);
  }
}

TEST(DescriptionLinesTest, KeepsAtMostTenLines) {
  std::string text;
  for (int i = 1; i <= 14; ++i) text += "line " + std::to_string(i) + "\r\n";
  const Lines lines = DescriptionLines(text);
  ASSERT_EQ(lines.size(), kMaxDescriptionLines);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 10");
  // Empty lines at the top do not count; empty ones inside do.
  EXPECT_EQ(DescriptionLines("\r\n\r\n" + text).back(), "line 10");
  EXPECT_EQ(DescriptionLines("a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nb\r\n"), Lines{"a"});
}

}  // namespace
}  // namespace quaylot
