// SPDX-License-Identifier: MIT
// The command-line subcommands that work on the whole board without the screen:
// `quaylot check [--json] [AREA...]` and `quaylot import [--dry-run] [--names-only] AREA...`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_library.h"

namespace quaylot {

// Each returns the exit code. check: 0 nothing found, 1 something found, 2 a
// configuration error, bad arguments or a report that could not be written. import: 0
// done, 1 an area failed or the report could not be written, 2 a configuration error
// or bad arguments. import reads descriptions with `archives` (none with --names-only);
// without an archive reader it leaves the archives out and says so once on `err`.
// `config_file` is the -c option's file (empty: the usual search).
int RunCheckCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
int RunImportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err, const ArchiveLibrary& archives = InstalledArchiveLibrary());

// Flushes `out`; false, with a line on `err`, when not all that was printed got written
// (a full disk, a closed pipe): a report that is lost must not end as a success.
bool OutputWritten(std::FILE* out, std::FILE* err);

}  // namespace quaylot
