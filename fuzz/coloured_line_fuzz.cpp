// SPDX-License-Identifier: MIT
// Any line through the colour renderer: nothing is drawn outside its row, nothing past
// column 79, and the cursor stays in the window.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/memory_console.h"
#include "screen/coloured_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte is the attribute the call begins with; the rest is the line, as
  // long as a text of the program can be.
  const std::uint8_t start_attr = data[0];
  const std::string line(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 255));

  constexpr quaylot::Cell kUntouched{'#', 0x25};
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::Screen& screen = program.screen();
  screen.SetTextAttr(kUntouched.attr);
  for (int row = 1; row <= 25; ++row) {
    screen.GotoXY(1, row);
    screen.Write(std::string(row == 25 ? 79 : 80, '#'));
  }
  screen.Window(1, 7, 80, 21);
  screen.GotoXY(1, 15);
  screen.SetTextAttr(start_attr);
  quaylot::DrawColouredLine(program, line);

  if (screen.WhereX() < 1 || screen.WhereX() > 80 || screen.WhereY() < 1 || screen.WhereY() > 15) std::abort();
  // A line feed in the text moves down by design; lines from list files never hold one.
  if (line.find('\n') != std::string::npos) return 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool drawn_row = row == 21 && column <= 79;
      if (!drawn_row && !(screen.At(column, row) == kUntouched) && !(row == 25 && column == 80)) std::abort();
    }
  }
  // Columns 1 to 78 are all written, unless a bell, backspace or carriage return (which
  // count as characters but do not step right) left the cursor behind the counter.
  if (line.find_first_of("\x07\x08\x0d") != std::string::npos) return 0;
  for (int column = 1; column <= 78; ++column) {
    if (screen.At(column, 21) == kUntouched) {
      // Only possible when the line itself drew a '#' in that attribute.
      if (line.find('#') == std::string::npos) std::abort();
    }
  }
  return 0;
}
