// The command-line subcommands that work on the whole board without the screen:
// `quaylot check [--json] [AREA...]` and `quaylot import [--dry-run] AREA...`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_library.h"

namespace quaylot {

// Each returns the exit code. check: 0 nothing found, 1 something found, 2 a
// configuration error or bad arguments. import: 0 done, 1 an area failed, 2 a
// configuration error or bad arguments. import reads descriptions with `archives`;
// without an archive reader it adds the names alone and says so on `err`.
// `config_file` is the -c option's file (empty: the usual search).
int RunCheckCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
int RunImportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err, const ArchiveLibrary& archives = InstalledArchiveLibrary());

}  // namespace quaylot
