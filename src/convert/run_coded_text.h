// Streams IRX text into the plain DOS text of a Quaylot list file, in constant memory.
#pragma once

#include <cstddef>

namespace quaylot {

// The input is read in blocks of this size.
inline constexpr std::size_t kReadBlockSize = 128 * 1024;

struct ConversionOutcome {
  enum class Failure { kNone, kRead, kWrite };
  Failure failure = Failure::kNone;
  int error = 0;            // errno of the failure
  bool long_lines = false;  // a written line was longer than Quaylot holds
};

// Reads DOS text from `input_fd`: CR LF, a lone CR and a lone LF each end a line, a Ctrl-Z
// ends the file, a line longer than 255 characters is cut at 255 and the rest of it skipped.
// Writes every line to `output_fd` with its run codes expanded, ended by CR LF; an empty
// input gives one empty line. Neither descriptor is closed.
ConversionOutcome ConvertRunCodedText(int input_fd, int output_fd);

}  // namespace quaylot
