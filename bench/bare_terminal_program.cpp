// SPDX-License-Identifier: MIT
// The least a program on a terminal does: take the terminal in raw mode, show one line,
// and answer every key with the same byte, until q. Linked statically, so that nothing
// of what a program loads is counted as the harness: the benchmarks that run programs
// in a pseudo-terminal time this one the same way, to show what their own fork, exec and
// terminal cost, and take that from the figures of the programs they measure.
#include <termios.h>
#include <unistd.h>

int main() {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return 1;
  termios raw = mode;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
  static const char kReady[] = "READY\r\n";
  if (write(STDOUT_FILENO, kReady, sizeof kReady - 1) < 0) return 1;
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) == 1 && key != 'q') {
    if (write(STDOUT_FILENO, &key, 1) != 1) return 1;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  return 0;
}
