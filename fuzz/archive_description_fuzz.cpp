// SPDX-License-Identifier: MIT
// The description reader on any bytes taken as an uploaded archive, and the lines made
// from what it finds: never a crash, never more than its bounds, and lines a list can
// hold (no control byte outside a colour code, no trailing blank, at most 127 long).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/archive_description.h"
#include "archive/description_lines.h"
#include "board/new_uploads.h"

namespace {

void CheckLine(const std::string& line) {
  std::size_t code_end = 0;  // a code's value byte may be a blank at the end
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == 22) {
      // A kept colour code: 22 2, 22 1 v, or 22 1 16 v.
      if (i + 1 >= line.size()) std::abort();
      if (line[i + 1] == 2) {
        code_end = i + 2;
        i += 1;
        continue;
      }
      if (line[i + 1] != 1 || i + 2 >= line.size()) std::abort();
      i += line[i + 2] == 16 ? 3 : 2;
      if (i >= line.size()) std::abort();
      code_end = i + 1;
      continue;
    }
    if (byte < 32 || byte == 127) std::abort();
  }
  if (!line.empty() && line.back() == ' ' && code_end != line.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quaylot::ArchiveLimits limits;
  limits.max_passed_over = 8 << 20;  // keeps each run short; the bounds are what is tested
  const quaylot::ArchiveDescription description = quaylot::ReadArchiveDescription(bytes, limits);
  if (description.text.size() > limits.max_description) std::abort();
  if (description.source == quaylot::DescriptionSource::kNone && !description.text.empty()) std::abort();
  // The bytes taken as a description themselves, too.
  for (const std::string_view text : {std::string_view(description.text), bytes}) {
    const auto lines = quaylot::DescriptionLines(text);
    if (lines.size() > quaylot::kMaxDescriptionLines) std::abort();
    for (const std::string& line : lines) CheckLine(line);
    for (const std::string& line : quaylot::UploadLines("FILE.ZIP", lines, 20, "             | ")) {
      if (line.size() > 127) std::abort();
    }
  }
  return 0;
}
