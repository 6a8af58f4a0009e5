// SPDX-License-Identifier: MIT
#include "screen/title_art.h"

#include <array>

namespace quaylot {
namespace {

// The picture in ASCII stand-ins for the six single-line box characters:
// '-' 196, '|' 179, 'r' 218 (top-left), '7' 191 (top-right), 'L' 192 (bottom-left),
// 'J' 217 (bottom-right). Easier to read and edit than raw code page 437 bytes.
constexpr std::array<const char*, kTitleArtRows> kSketch = {
    "| |                               | |",
    "| |r-----7 r-7 r-7 r-----7 r-7 r-7| |",
    "| || r-7 | | | | | | r-7 | | L-J || |",
    "| || | | | | | | | | L-J | L-7 r-J| |",
    "| || | | | | | | | | r-7 |   | |  | |",
    "| || L-J | | L-J | | | | |   | |  | |",
    "| |L---7 | L-----J L-J L-J   L-J  | |",
    "| |    L-J                        | |",
    "| |                               | |",
    "| |    r-7     r-----7 r-----7    | |",
    "| |    | |     | r-7 | L-7 r-J    | |",
    "| |    | |     | | | |   | |      | |",
    "| |    | |     | | | |   | |      | |",
    "| |    | L---7 | L-J |   | |      | |",
    "| |    L-----J L-----J   L-J      | |",
    "| |                               | |",
    "| L-------------------------------J |",
    "L-----------------------------------J",
};

char BoxByte(char stand_in) {
  switch (stand_in) {
    case '-': return static_cast<char>(196);
    case '|': return static_cast<char>(179);
    case 'r': return static_cast<char>(218);
    case '7': return static_cast<char>(191);
    case 'L': return static_cast<char>(192);
    case 'J': return static_cast<char>(217);
    default: return ' ';
  }
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference stays valid for
// callers.
const std::string& TitleArt() {
  static const std::string art = [] {
    std::string bytes;
    // kTitleArtRows must match the number of rows in the sketch: a missing row would be a null
    // pointer, which the inner loop would read.
    for (const char* row : kSketch)
      for (const char* c = row; *c != '\0'; ++c) bytes += BoxByte(*c);
    return bytes;
  }();
  return art;
}

}  // namespace quaylot
