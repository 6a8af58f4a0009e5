// SPDX-License-Identifier: MIT
// A seeded walk through screens that change the way program screens do: text runs in
// mixed colours, runs of one glyph, lines cleared to the end in a colour, windows
// cleared, the cursor anywhere. framecheck paints it on a real terminal and the e2e
// test computes the same screens to compare with what the terminal shows.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "console/screen.h"

namespace quaylot::testing {

class RandomScreens {
 public:
  explicit RandomScreens(std::uint32_t seed) : random_(seed) {}

  // Changes `screen` into the next screen of the walk.
  void Next(Screen& screen) {
    screen.Window(1, 1, kScreenColumns, kScreenRows);
    const int edits = Pick(1, 6);
    for (int i = 0; i < edits; ++i) {
      screen.SetTextAttr(Attr());
      screen.GotoXY(Pick(1, kScreenColumns), Pick(1, kScreenRows));
      switch (Pick(0, 5)) {
        case 0:
        case 1: screen.Write(Text(Pick(1, 40))); break;
        case 2: screen.Write(std::string(static_cast<std::size_t>(Pick(2, 70)), Glyph())); break;
        case 3: screen.ClrEol(); break;
        case 4: {
          const int left = Pick(1, 70), top = Pick(1, 20);
          screen.Window(left, top, Pick(left, kScreenColumns), Pick(top, kScreenRows));
          screen.ClrScr();
          screen.Window(1, 1, kScreenColumns, kScreenRows);
          break;
        }
        default: screen.Write(std::string(static_cast<std::size_t>(Pick(1, 12)), ' ')); break;
      }
    }
    screen.Window(1, 1, kScreenColumns, kScreenRows);
    // Column 80 of row 25 would scroll the screen when written through: keep clear of it.
    screen.GotoXY(Pick(1, kScreenColumns - 1), Pick(1, kScreenRows));
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::uint8_t Attr() {
    // Mostly the few attributes a screen uses, so that runs share them.
    static constexpr std::uint8_t kCommon[] = {0x07, 0x03, 0x0E, 0x70, 0x1E, 0x0B, 0x30};
    if (Pick(0, 3) > 0) return kCommon[Pick(0, static_cast<int>(std::size(kCommon)) - 1)];
    return static_cast<std::uint8_t>(Pick(0, 255));
  }
  char Glyph() {
    static constexpr unsigned char kGlyphs[] = {'x', '-', '=', 0xC4, 0xCD, 0xB0, 0xB1, 0xDB, 0xFA, 0x82};
    return static_cast<char>(kGlyphs[Pick(0, static_cast<int>(std::size(kGlyphs)) - 1)]);
  }
  std::string Text(int length) {
    static constexpr unsigned char kText[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789.,:   \xB3\xBA\xC9\xBB\xC8\xBC\x82\x8A";
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(kText[Pick(0, static_cast<int>(sizeof kText) - 2)]);
    return text;
  }

  std::mt19937 random_;
};

}  // namespace quaylot::testing
