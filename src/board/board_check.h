// SPDX-License-Identifier: MIT
// One report over the whole board: every area's list against its directory, and the
// areas against each other. Reads only; nothing on disk changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

enum class FindingKind { kMissing, kUnlisted, kDuplicate, kEmpty, kCase, kName, kList, kStray, kShare, kOld };

struct Finding {
  std::string area;  // the directory text, as QLT.DAT gives it
  FindingKind kind = FindingKind::kMissing;
  std::string name;  // a file name as listed or as on disk
  std::string detail;  // the finding in words, for a person

  // The facts of the detail one by one, for a program; each is left at its empty value
  // where the finding has no such fact.
  std::string reason;  // which finding of its kind ("same_content", "long_line", ...)
  int line = 0;        // the list line it is about
  int other_line = 0;  // the line that named the same file first
  std::string other_area, other_name;  // the area or file it is a copy or a twin of
  std::optional<std::int64_t> size;
  std::optional<FileTime> date;            // the file's last modification
  std::optional<std::int64_t> age_days;    // whole days since then
  std::optional<std::int64_t> length;      // a list line's length
  std::string host, process;               // where a stray temporary file came from
  std::optional<bool> this_host;
  std::optional<std::int64_t> age_seconds; // since a stray file last changed
  std::string fs_type, mount_source, mount_point;  // the file system of a shared area
};

// "missing", "unlisted", ...
std::string_view FindingKindName(FindingKind kind);
inline constexpr std::size_t kFindingKinds = 10;

struct CheckOptions {
  // An `old` finding for every listed file last changed more than this many days ago.
  std::optional<std::int64_t> older_than_days;
};

// Told after each area is read (how many of how many), then as the files that share a
// size are compared (how many of how many; 0 of 0 while the areas are read).
using CheckProgress =
    std::function<void(std::size_t areas_done, std::size_t areas, std::size_t files_done, std::size_t files)>;

// Checks the given areas (directory texts) with the program's settings; the findings
// come grouped by area, in the order of `areas`, and within an area by kind.
std::vector<Finding> CheckBoard(const Program& program, const std::vector<std::string>& areas,
                                const CheckProgress& progress = {}, const CheckOptions& options = {});

}  // namespace quaylot
