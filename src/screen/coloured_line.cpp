// SPDX-License-Identifier: MIT
#include "screen/coloured_line.h"

#include <algorithm>
#include <optional>

#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr int kLastTextColumn = 78;
constexpr int kEndColumn = 79;
constexpr std::uint8_t kBlinkCode = 2;

// Values 32 to 127 are attributes as they stand, 128 to 159 the long form of 0 to 31;
// any other value changes nothing.
void ApplyValue(Screen& screen, std::uint8_t value) {
  if (value >= 32 && value <= 127) {
    screen.SetTextAttr(value);
  } else if (value >= 128 && value <= 159) {
    screen.SetTextAttr(static_cast<std::uint8_t>(value - 128));
  }
}

// Writes text from `column` of the cursor's row, never past column 78, so that no
// line runs on into the next row.
void WriteFrom(Screen& screen, int column, std::string_view text) {
  screen.GotoXY(column, screen.WhereY());
  if (column > kLastTextColumn) return;
  screen.Write(text.substr(0, static_cast<std::size_t>(kEndColumn - column)));
}

}  // namespace

void DrawColouredLine(Program& program, std::string_view line) {
  Screen& screen = program.screen();
  int column = 1;
  if (line.empty() || static_cast<std::uint8_t>(line.front()) != kColourLeadIn) SetColour(screen, Colour::kText);
  std::optional<std::uint8_t> last_value;

  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t p = rest.find(static_cast<char>(kColourLeadIn));
    if (p == std::string_view::npos) {
      WriteFrom(screen, column, rest);
      break;
    }
    WriteFrom(screen, column, rest.substr(0, p));
    column += static_cast<int>(std::min<std::size_t>(p, kEndColumn));

    const auto at = [&](std::size_t i) -> std::optional<std::uint8_t> {
      if (i >= rest.size()) return std::nullopt;
      return static_cast<std::uint8_t>(rest[i]);
    };
    std::size_t length = 0;
    if (at(p + 1) == kBlinkCode) {
      length = 2;
      if (last_value) ApplyValue(screen, *last_value);
      screen.SetTextAttr(static_cast<std::uint8_t>(screen.TextAttr() + 128));
    } else {
      length = ColourCodeLength(rest.substr(p));
      // A code cut off by the end of the line changes nothing.
      if (const std::optional<std::uint8_t> value = at(p + length - 1); value) {
        last_value = *value;
        ApplyValue(screen, *value);
      }
    }
    rest.remove_prefix(std::min(rest.size(), p + length));
  }

  if (screen.WhereX() >= kEndColumn) {
    screen.TextBackground(0);
    screen.GotoXY(kEndColumn, screen.WhereY());
    screen.Write(" ");
  } else {
    screen.Write(std::string(static_cast<std::size_t>(kEndColumn - screen.WhereX()), ' '));
  }
}

}  // namespace quaylot
