// SPDX-License-Identifier: MIT
// The three-way merge of a list's lines, for a save that finds the list file changed by
// another program since it was loaded: base is the list as loaded, ours the list in
// memory, theirs the file as it is now. Lines are compared by their key (the line as the
// loader holds it), and each side's own text is what is written.
#pragma once

#include <string>
#include <vector>

namespace quaylot {

struct MergeLine {
  std::string key;   // what is compared
  std::string text;  // what is written
};

struct MergeResult {
  bool clash = false;  // both sides changed the same lines: no merged list
  std::vector<MergeLine> lines;
};

// Every change that only one side made is kept: a line changed, removed or inserted by
// one side and left alone by the other. Lines that both sides changed the same way are
// taken once. Lines added at the end by both sides are all kept, ours first (a line
// that both added, once), so an append always merges. Anything else that both sides changed, the same lines or the
// same place between two lines, is a clash.
MergeResult MergeLines(const std::vector<std::string>& base, const std::vector<MergeLine>& ours,
                       const std::vector<MergeLine>& theirs);

}  // namespace quaylot
