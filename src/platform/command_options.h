// SPDX-License-Identifier: MIT
// Command-line options read with the C library's getopt_long, so that quaylot, its
// subcommands and irx2qlt take options as other GNU/Linux programs do: short options
// grouped (-hV), values glued or apart (-cFILE, --config=FILE, --config FILE), long
// options by any unambiguous prefix (--conf), and "--" before operands that begin
// with a dash.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quaylot {

struct KnownOption {
  const char* name;         // the long name, without its dashes
  char short_name = '\0';   // '\0': a long option only
  const char* value = "";   // what its value is ("a file name"); empty: it takes none
  int id = 0;               // given back for each use of the option
};

struct GivenOption {
  int id = 0;
  std::string value;
  std::string as_given;  // "-c", "--config", "--conf": as the user spelled it
};

struct ParsedOptions {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
  // Empty, or what was wrong, naming the argument: "unknown option '--bogus'".
  std::string error;
};

// Reads `arguments` (those after the program name). With `operands_end_options`, the
// first operand ends the options: it and every argument after it are operands (a
// program whose first operand is a subcommand with options of its own). Otherwise
// options and operands may come in any order, and only "--" ends the options.
ParsedOptions ParseOptions(std::span<const std::string> arguments, std::span<const KnownOption> known,
                           bool operands_end_options);

}  // namespace quaylot
