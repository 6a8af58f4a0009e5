// SPDX-License-Identifier: MIT
// Where things stand on the 80x25 screen and in which colours: the regions every screen
// draws in, and one table of colour roles, so that no drawing code spells a colour or a
// rectangle by number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/screen.h"

namespace quaylot {

namespace region {
inline constexpr ScreenRect kWholeScreen{1, 1, kScreenColumns, kScreenRows};
inline constexpr ScreenRect kListWindow{1, 7, 80, 21};  // the 15 list lines
// Prompts, status texts and notices; column 78 is its edge, so that a full row never
// reaches the screen's last cell.
inline constexpr ScreenRect kPromptRows{1, 24, 78, 25};
inline constexpr ScreenRect kIndicatorRows{1, 24, 79, 25};  // the text edit mode indicator
inline constexpr ScreenRect kTitleBox{43, 1, 79, 22};       // the directory screen's title art
}  // namespace region

// What a colour marks. Each role has one PC text colour (above 15: with blink) and one
// background in kColourTable.
enum class Colour : std::uint8_t {
  kText,             // normal text: cyan on black
  kLabel,            // labels, prompts, menu initials
  kNotice,           // failure notices
  kBusy,             // status lines while work runs
  kInsertFlag,       // "<INSERT>"
  kTitleArt,         // the title box's picture
  kHighlight,        // the current line (its text colour comes from ListView.HighlightColour)
  kIndicatorDigits,  // the indicator's 1 to 0 over the graphics characters
  kEqualPair,        // the indicator's colour names when foreground equals background
  kCount
};

struct PcColour {
  std::uint8_t foreground;
  std::uint8_t background;
};

inline constexpr std::array<PcColour, static_cast<std::size_t>(Colour::kCount)> kColourTable{{
    {3, 0},    // kText
    {14, 0},   // kLabel
    {12, 0},   // kNotice
    {142, 0},  // kBusy: yellow, blinking
    {13, 0},   // kInsertFlag
    {5, 0},    // kTitleArt
    {0, 15},   // kHighlight: a background keeps its low three bits, so light grey
    {0, 15},   // kIndicatorDigits
    {7, 0},    // kEqualPair
}};

inline void SetColour(Screen& screen, Colour role) {
  const PcColour& colour = kColourTable[static_cast<std::size_t>(role)];
  screen.TextColor(colour.foreground);
  screen.TextBackground(colour.background);
}

}  // namespace quaylot
