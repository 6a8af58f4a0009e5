// SPDX-License-Identifier: MIT
// irx2qlt INPUT OUTPUT: expands the run codes of an IRX list file into a plain list file.
#include <cstdio>

#include "convert/converter.h"
#include "platform/process.h"

int main(int argc, char* argv[]) {
  // An output cut short by a file size limit is a write error to report, not a crash.
  quaylot::IgnoreFileSizeSignal();
  int code = quaylot::RunConverter(argc, argv, stdout);
  if (std::fflush(stdout) != 0 && code == quaylot::kConverterSucceeded) {
    std::fputs("irx2qlt: can't write standard output\n", stderr);
    code = quaylot::kConverterFailed;
  }
  return code;
}
