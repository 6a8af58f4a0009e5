// SPDX-License-Identifier: MIT
// Any IRX input: the conversion finishes, gives the same bytes whatever the size of the
// blocks it reads and writes, writes no line over 255 characters, and an input without
// lead-ins comes back as the text reader splits it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/run_coded_text.h"
#include "platform/files.h"
#include "platform/host_file.h"
#include "support/temp_dir.h"

namespace {

std::string Convert(const quaylot::testing::TempDir& dir, std::size_t block_size,
                    std::size_t write_size = quaylot::kWriteBlockSize) {
  quaylot::HostFile in, out;
  if (in.OpenForReading(dir.Path("in.irx")) != 0 || out.OpenForWriting(dir.Path("out.lst")) != 0 || out.Empty() != 0)
    std::abort();
  if (quaylot::ConvertRunCodedText(in, out, block_size, write_size).failure != quaylot::ConversionOutcome::Failure::kNone)
    std::abort();
  out.Close();
  return dir.Read("out.lst");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks a small block size, so that block edges fall everywhere.
  const std::size_t small_block = 1 + data[0] % 40;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const quaylot::testing::TempDir dir;
  dir.Write("in.irx", input);
  const std::string output = Convert(dir, quaylot::kReadBlockSize);
  // The smallest write pieces (two pages), so that long outputs are written beside the
  // conversion too.
  if (Convert(dir, small_block, 2 * 4096) != output) std::abort();

  std::vector<std::string> lines;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find("\r\n", at);
    if (end == std::string::npos || end - at > quaylot::kMaxLineLength) std::abort();
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  if (input.find(quaylot::kRunCodeLeadIn) == std::string::npos) {
    quaylot::FileServices files;
    quaylot::TextReader reader;
    if (reader.Open(files, quaylot::FilePath::Path(dir.Path("in.irx"))) != 0) std::abort();
    std::vector<std::string> read;
    std::string line;
    while (reader.ReadLine(line, quaylot::kMaxLineLength)) read.push_back(line);
    if (read.empty()) read.push_back("");  // an empty input gives one empty line
    if (read != lines) std::abort();
  }
  return 0;
}
