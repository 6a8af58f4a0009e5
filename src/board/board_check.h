// SPDX-License-Identifier: MIT
// One report over the whole board: every area's list against its directory, and the
// areas against each other. Reads only; nothing on disk changes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/program.h"

namespace quaylot {

enum class FindingKind { kMissing, kUnlisted, kDuplicate, kEmpty, kCase, kName, kList, kStray, kShare };

struct Finding {
  std::string area;  // the directory text, as QLT.DAT gives it
  FindingKind kind = FindingKind::kMissing;
  std::string name;  // a file name as listed or as on disk
  std::string detail;
};

// "missing", "unlisted", ...
std::string_view FindingKindName(FindingKind kind);
inline constexpr std::size_t kFindingKinds = 9;

// Told after each area is read (how many of how many), then as the files that share a
// size are compared (how many of how many; 0 of 0 while the areas are read).
using CheckProgress =
    std::function<void(std::size_t areas_done, std::size_t areas, std::size_t files_done, std::size_t files)>;

// Checks the given areas (directory texts) with the program's settings; the findings
// come grouped by area, in the order of `areas`, and within an area by kind.
std::vector<Finding> CheckBoard(const Program& program, const std::vector<std::string>& areas,
                                const CheckProgress& progress = {});

}  // namespace quaylot
