// SPDX-License-Identifier: MIT
// The configuration reader on any QLT.DAT: it ends with a directory list that fits the
// line store, or with one of its messages; never a crash, never an overrun.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "list/line_store.h"
#include "console/memory_console.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Named as -c names it: the working directory stays, so that libFuzzer still finds a
  // corpus given by a relative path.
  static quaylot::testing::TempDir* dir = new quaylot::testing::TempDir();
  dir->Write("QLT.DAT", std::string(reinterpret_cast<const char*>(data), size));
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  program.ConfigFile = dir->Path("QLT.DAT");
  quaylot::ReadSettings(program);
  if (program.ListView.LineCount > 512) std::abort();
  if (!program.Fatal) {
    if (program.ListView.LineCount < 1) std::abort();
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
      const std::string line = quaylot::FetchLine(program, n);
      if (line.size() > 127 || line.substr(0, line.find(' ')).size() > 40) std::abort();
    }
  }
  return 0;
}
