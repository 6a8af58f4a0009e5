// SPDX-License-Identifier: MIT
// Streams IRX text into the plain DOS text of a Quaylot list file, in constant memory.
// An IRX run code is three bytes: byte 25, the character, the count (0 to 255); it
// stands for the character repeated that many times. A line holds at most 255 characters.
#pragma once

#include <cstddef>

#include "platform/host_file.h"

namespace quaylot {

inline constexpr char kRunCodeLeadIn = 25;
inline constexpr std::size_t kMaxLineLength = 255;
// The longest line that Quaylot's line store holds whole.
inline constexpr std::size_t kQuaylotLineLength = 127;

// The input is read in blocks of this size, and the output written in pieces of this
// size (a whole number of pages, at least two).
inline constexpr std::size_t kReadBlockSize = 512 * 1024;
inline constexpr std::size_t kWriteBlockSize = 512 * 1024;

struct ConversionOutcome {
  enum class Failure { kNone, kRead, kWrite };
  Failure failure = Failure::kNone;
  int error = 0;            // the error number of the failure
  bool long_lines = false;  // a written line was longer than Quaylot holds
};

// Reads DOS text from `input`, `block_size` bytes at a time: CR LF, a lone CR and a lone LF
// each end a line, a Ctrl-Z ends the file, a line longer than 255 characters is cut at 255
// and the rest of it skipped. Writes every line to `output` with its run codes expanded
// left to right, ended by CR LF; an empty input gives one empty line.
//
// An expansion that makes a line longer than 255 characters cuts its end, which can cut a
// later code short. A lead-in among the last two bytes of a line has no character and
// count and stays as it is; the bytes of a code and of an inserted run are never read as
// codes. A large input is read, and a large output written, on side threads while the
// conversion goes on, where the process may run on more than one processor. Neither file
// is closed.
ConversionOutcome ConvertRunCodedText(HostFile& input, HostFile& output, std::size_t block_size = kReadBlockSize,
                                      std::size_t write_size = kWriteBlockSize);

}  // namespace quaylot
