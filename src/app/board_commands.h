// SPDX-License-Identifier: MIT
// The command-line subcommands that work on the whole board without the screen, for a
// terminal, a script or cron:
//   quaylot check [--json] [--older-than DAYS] [AREA...]
//   quaylot import [--dry-run] [--names-only] [--from-descript-ion] [--date] [--quiet]
//                  [--log FILE] [AREA...]
//   quaylot prune --missing [--dry-run] [--quiet] [AREA...]
//   quaylot export --descript-ion AREA...
//   quaylot sell|erase [--dry-run] AREA NAME
//   quaylot hurl|copy [--dry-run] AREA NAME TARGET
//   quaylot rename [--dry-run] AREA NAME NEWNAME
//   quaylot clean [--dry-run]
//   quaylot undo [--list] [--dry-run] [AREA] [N]
//   quaylot trash [--empty] [--older-than DAYS]
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_library.h"
#include "platform/trash_can.h"

namespace quaylot {

// Each returns the exit code. check: 0 nothing found, 1 something found, 2 a
// configuration error, bad arguments or a report that could not be written. import,
// prune and export: 0 done, 1 an area failed or the report or log could not be
// written, 2 a configuration error or bad arguments. import reads descriptions with
// `archives` (none with --names-only); without an archive reader it leaves the
// archives out and says so once on `err`. `config_file` is the -c option's file
// (empty: the usual search).
int RunCheckCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
int RunImportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err, const ArchiveLibrary& archives = InstalledArchiveLibrary());
int RunPruneCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
int RunExportCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                     std::FILE* err);

// quaylot sell, hurl, copy, rename and erase (`word`): the file command of that key on
// the entry of one area that names the file. 0 done, 1 refused or failed (the notice on
// `err`), 2 a configuration error, an area QLT.DAT does not name or bad arguments.
bool IsEntryCommand(std::string_view word);
int RunEntryCommand(std::string_view word, const std::vector<std::string>& args, const std::string& config_file,
                    std::FILE* out, std::FILE* err);
// quaylot clean: the present files the SALE list names deleted, as C on the directory
// menu does; the exit codes as above.
int RunCleanCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
// undo: 0 undone (or listed), 1 it could not be undone (the reason on `err`), 2 bad
// arguments or configuration. trash: 0, 1 the report not written, 2 the same.
int RunUndoCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                   std::FILE* err);
int RunTrashCommand(const std::vector<std::string>& args, const std::string& config_file, std::FILE* out,
                    std::FILE* err);
// The trash's line of check and of quaylot trash.
std::string TrashSizeLine(const TrashUse& use);

// Flushes `out`; false, with a line on `err`, when not all that was printed got written
// (a full disk, a closed pipe): a report that is lost must not end as a success.
bool OutputWritten(std::FILE* out, std::FILE* err);

}  // namespace quaylot
