// SPDX-License-Identifier: MIT
#include "text/cp437.h"

#include <gtest/gtest.h>

namespace quaylot {
namespace {

// Bytes below 0x20 are expected as the pictures the PC draws for them, not as control characters:
// 0x1B is a left arrow, not Escape. 0x00 and 0x20 both give a plain space, while 0xFF gives the
// no-break space.
TEST(Cp437, GlyphsOfTheBoxSetShadesFacesAndArrows) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x0F, U'\u263C'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {' ', U' '},       {'A', U'A'},       {'~', U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'},
      {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBF, U'\u2510'},
      {0xC0, U'\u2514'}, {0xC4, U'\u2500'}, {0xC5, U'\u253C'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xCE, U'\u256C'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'},
      {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xEA, U'\u03A9'}, {0xF8, U'\u00B0'}, {0xFB, U'\u221A'},
      {0xFD, U'\u00B2'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  // The cast makes a failure print the byte's number; a std::uint8_t would stream as a raw
  // character.
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1 because 0x00 shows as a space, and a space leads back to 0x20. The counter is an
  // int since a std::uint8_t would wrap before reaching 256.
  for (int byte = 1; byte < 256; ++byte) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    // ASSERT ends the test here, so an empty optional is never dereferenced below.
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
}

TEST(Cp437, CharactersOutsideTheSetAndControlCharactersHaveNoByte) {
  // U+007F has no byte although byte 0x7F exists, as that byte's glyph is U+2302.
  for (char32_t c : {U'\u20AC', U'\u00C0', U'\u4E2D', U'\U0001F600', U'\x1b', U'\x7f', U'\t', U'\u0000'})
    EXPECT_FALSE(UnicodeToCp437(c).has_value()) << static_cast<unsigned>(c);
  // This holds one way only: 0xE1 itself turns into U+00DF.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta for sharp s, as other systems spell it
}

TEST(Cp437, Utf8AndAsciiStandIns) {
  EXPECT_EQ(Cp437ToUtf8(0xC9), "\u2554");
  EXPECT_EQ(Cp437ToUtf8(0x82), "\u00E9");
  EXPECT_EQ(Cp437ToUtf8(0x00), " ");
  EXPECT_EQ(Cp437ToUtf8('q'), "q");
  EXPECT_EQ(Cp437ToAscii(0xC9), '+');
  EXPECT_EQ(Cp437ToAscii(0xCD), '-');
  EXPECT_EQ(Cp437ToAscii(0xBA), '|');
  EXPECT_EQ(Cp437ToAscii(0xB1), '#');
  EXPECT_EQ(Cp437ToAscii(0x00), ' ');
  EXPECT_EQ(Cp437ToAscii('x'), 'x');
  EXPECT_EQ(Cp437ToAscii(0xE3), '?');
}

}  // namespace
}  // namespace quaylot
