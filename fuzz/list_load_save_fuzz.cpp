// SPDX-License-Identifier: MIT
// Any list file: it loads (or is refused whole), saves in the saved widths, and the
// saved file loads again to the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/text.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace {

bool IsColoured(std::string_view line) { return line.find('\x16') != std::string_view::npos; }

// Splits a saved file at its CR LF pairs, without keeping them. "a\r\n\r\n" gives "a" and an empty
// line, and an empty file gives no lines.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) std::abort();  // every saved line ends in CR LF
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool Load(quaylot::Program& program, const std::string& dir_line) {
  quaylot::StoreLine(program, dir_line, 1);
  program.ListView.Current = 1;
  program.ListLoaded = false;
  quaylot::LoadList(program);
  return program.ListLoaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quaylot::testing::TempDir* dir = [] {
    auto* made = new quaylot::testing::TempDir();
    made->Write("area/A.ZIP", "present");
    made->Write("area/b.zip", "present too");
    made->Write("outside.zip", "never touched");
    // The pending copies of the saves stay in the run's own folder.
    setenv("XDG_STATE_HOME", made->Path("state").c_str(), 1);
    return made;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  dir->Write("area/FILES.BBS", input);

  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  quaylot::AllocateLineStore(program);
  program.Settings.ListFileName = "FILES.BBS";
  const std::string dir_line = quaylot::PadRight(dir->Path("area"), 40);
  if (!Load(program, dir_line)) {
    // Refused (more than 512 lines): the file is left exactly as it was.
    if (dir->Read("area/FILES.BBS") != input) std::abort();
    return 0;
  }
  const std::int16_t count = program.ListView.LineCount;
  if (count < 1 || count > 512) std::abort();
  std::vector<std::string> first;
  std::vector<std::uint8_t> no_file;
  for (std::int16_t n = 1; n <= count; ++n) {
    first.push_back(quaylot::FetchLine(program, n));
    no_file.push_back(program.EntryInfo.NoFile[static_cast<std::size_t>(n)]);
  }

  program.ListChanged = true;
  quaylot::SaveList(program);
  if (program.ListChanged) std::abort();
  const std::vector<std::string> saved = SplitCrLf(dir->Read("area/FILES.BBS"));
  if (saved.size() != first.size()) std::abort();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const std::string& line = saved[i];
    if (IsColoured(first[i])) {
      if (line != quaylot::TrimTrailingBlanks(first[i])) std::abort();
    } else if (line != first[i].substr(0, no_file[i] ? 79 : 60)) {
      std::abort();  // uncoloured lines are exactly 60 or 79 wide
    }
  }

  if (!Load(program, dir_line) || program.ListView.LineCount != count) std::abort();
  for (std::int16_t n = 1; n <= count; ++n) {
    const std::string& line = saved[static_cast<std::size_t>(n - 1)];
    const std::string expected = IsColoured(line) ? line : quaylot::PadRight(line, 126);
    if (quaylot::FetchLine(program, n) != expected.substr(0, 127)) std::abort();
  }
  if (dir->Read("outside.zip") != "never touched") std::abort();
  return 0;
}
