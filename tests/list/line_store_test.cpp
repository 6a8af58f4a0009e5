// SPDX-License-Identifier: MIT
#include "list/line_store.h"

#include <gtest/gtest.h>

#include "console/memory_console.h"

namespace quaylot {
namespace {

// Checks that the line store gives back what was put in under numbers 1 to 512 and holds nothing
// elsewhere. Each test starts with a newly allocated store, writes with StoreLine and reads with
// FetchLine. Allocation has to come first, as a store without memory drops what it is given.
class LineStoreTest : public ::testing::Test {
 protected:
  MemoryConsole console;
  Program program{console};
  void SetUp() override { AllocateLineStore(program); }
};

TEST_F(LineStoreTest, LongTextIsCutTo127) {
  StoreLine(program, std::string(200, 'x'), 5);
  EXPECT_EQ(FetchLine(program, 5), std::string(127, 'x'));
}

// Both ends, 1 and 512, are filled first, so a stray write that wrapped or was clamped would show
// there.
TEST_F(LineStoreTest, NumbersOutsideTheStoreAreIgnored) {
  for (std::int16_t n : {1, 512}) StoreLine(program, "kept", n);
  for (std::int16_t n : {0, -3, 513, 32767}) {
    StoreLine(program, "stray", n);
    EXPECT_EQ(FetchLine(program, n), "") << n;
  }
  EXPECT_EQ(FetchLine(program, 1), "kept");
  EXPECT_EQ(FetchLine(program, 512), "kept");
}

TEST_F(LineStoreTest, LinesAcrossTheBlockBoundaryAreIndependent) {
  StoreLine(program, "two five six", 256);
  StoreLine(program, "two five seven", 257);
  EXPECT_EQ(FetchLine(program, 256), "two five six");
  EXPECT_EQ(FetchLine(program, 257), "two five seven");
}

TEST_F(LineStoreTest, StoringAFetchedLineBackKeepsIt) {
  StoreLine(program, "line seven", 7);
  StoreLine(program, FetchLine(program, 7), 7);
  EXPECT_EQ(FetchLine(program, 7), "line seven");
}

TEST_F(LineStoreTest, EmptyAndBinaryLinesRoundTrip) {
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  const std::string binary("\0\x16\x01\xff\r\n", 6);
  StoreLine(program, binary, 3);
  StoreLine(program, "", 4);
  EXPECT_EQ(FetchLine(program, 3), binary);
  EXPECT_EQ(FetchLine(program, 4), "");
}

// After the release a store call is dropped and a fetch gives an empty line; neither fails.
TEST_F(LineStoreTest, AReleasedStoreHoldsNothing) {
  StoreLine(program, "before", 1);
  ReleaseLineStore(program);
  StoreLine(program, "after", 1);
  EXPECT_EQ(FetchLine(program, 1), "");
}

}  // namespace
}  // namespace quaylot
