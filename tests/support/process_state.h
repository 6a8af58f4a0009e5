// SPDX-License-Identifier: MIT
// Waiting for a condition with a deadline, and what another process is doing as
// /proc shows it: the system call it waits in, the files it holds open.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quaylot::testing {

// Polls `ready` until it holds; false once `wait` has passed without it.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds wait = std::chrono::seconds(10));

// The text of /proc/PID/`file`; empty when it cannot be read.
std::string ProcText(pid_t pid, const char* file);
// The state letter of /proc/PID/stat: 'S' sleeping, 't' or 'T' stopped, '?' unknown.
char StateOf(pid_t pid);
// Whether `pid` sleeps inside one of the system calls `numbers` (SYS_write, ...).
bool BlockedIn(pid_t pid, const std::vector<long>& numbers);
// Whether `pid` has a descriptor open on the file with this device and inode, or on
// the file at `path`.
bool HoldsOpen(pid_t pid, dev_t device, ino_t inode);
bool HoldsOpen(pid_t pid, const std::filesystem::path& path);

}  // namespace quaylot::testing
