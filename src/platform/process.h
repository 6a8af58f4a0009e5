// SPDX-License-Identifier: MIT
// The process environment: variables, the command interpreter, memory in use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quaylot {

// An environment variable, or nullopt when unset.
std::optional<std::string> GetEnv(const char* name);

// The command interpreter to run for the DOS shell: COMSPEC when set and not empty,
// else SHELL, else /bin/sh.
std::string CommandInterpreter();

// Runs `program` with no arguments, with default signal handlers in the child, and
// waits for it. The caller hands the terminal over first (Console::Suspend). Returns
// the child's exit status, or -1 when it could not be started.
int RunProgram(const std::string& program);

// The running program's own file (its host path), when the system tells it.
std::optional<std::string> ExecutablePath();

// Whether standard input and standard error are both a terminal, so that a message
// printed there can be read and answered before the program goes on.
bool InteractiveTerminal();

// Whether standard error goes to a terminal (progress is shown only there).
bool StandardErrorIsTerminal();

// Bytes of heap in use, for the shell's "Swapping" line.
std::int64_t HeapInUse();

// A write cut short by a file size limit (RLIMIT_FSIZE) is then a short write that the
// program reports, instead of SIGXFSZ ending it.
void IgnoreFileSizeSignal();

// How many processors this process may run on (its affinity mask), at least 1: work
// handed to a second thread gains nothing where there is only one.
int UsableProcessors();

}  // namespace quaylot
