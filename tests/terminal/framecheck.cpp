// SPDX-License-Identifier: MIT
// framecheck: paints the screens of RandomScreens(seed) on the terminal console, the
// next one for each key; "q" ends it. Usage: framecheck SEED
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal_console.h"
#include "random_screens.h"

int main(int argc, char** argv) {
  quaylot::TerminalConsole console;
  std::string error;
  if (!console.Start(error)) {
    std::fprintf(stderr, "framecheck: %s\n", error.c_str());
    return 1;
  }
  quaylot::testing::RandomScreens screens(argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 1);
  for (;;) {
    const std::uint8_t key = console.ReadKey();
    if (key == 'q') break;
    if (key == 0) {
      console.ReadKey();
      continue;
    }
    screens.Next(console.screen());
  }
  console.Stop();
  return 0;
}
