// SPDX-License-Identifier: MIT
#include "list/list_merge.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace quaylot {
namespace {

// Past this many cells the middle of a diff is taken as one change instead.
constexpr std::size_t kMaxTableCells = std::size_t{1} << 22;

// One side's change: base lines [base_begin, base_end) became that side's lines
// [side_begin, side_end).
struct Hunk {
  std::size_t base_begin, base_end, side_begin, side_end;
  int side;  // 0 ours, 1 theirs
  bool dropped = false;
  // Theirs, added at the end beside our own additions there: our lines [skip_begin,
  // skip_end), each of which stands for one equal line of theirs, left out.
  std::size_t skip_begin = 0, skip_end = 0;
};

// The changes from `base` to `side` (ids of equal keys), by the longest common
// subsequence; `kept[i]` is the side's index of base line i where it is unchanged.
std::vector<Hunk> Diff(const std::vector<int>& base, const std::vector<int>& side, int tag,
                       std::vector<std::size_t>& kept) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  kept.assign(base.size(), kNone);
  std::size_t prefix = 0;
  while (prefix < base.size() && prefix < side.size() && base[prefix] == side[prefix]) {
    kept[prefix] = prefix;
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < base.size() - prefix && suffix < side.size() - prefix &&
         base[base.size() - 1 - suffix] == side[side.size() - 1 - suffix]) {
    kept[base.size() - 1 - suffix] = side.size() - 1 - suffix;
    ++suffix;
  }
  const std::size_t n = base.size() - prefix - suffix, m = side.size() - prefix - suffix;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxTableCells) {
    // table[i][j]: the common subsequence's length of the two middles from i and j on.
    std::vector<std::uint16_t> table((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = base[prefix + i] == side[prefix + j] ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                                                        : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (base[prefix + i] == side[prefix + j] && at(i, j) == at(i + 1, j + 1) + 1) {
        kept[prefix + i] = prefix + j;
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  // The runs between kept lines are the changes.
  std::vector<Hunk> hunks;
  std::size_t b = 0, s = 0;
  while (b < base.size() || s < side.size()) {
    std::size_t next_b = b;
    while (next_b < base.size() && kept[next_b] == kNone) ++next_b;
    const std::size_t next_s = next_b < base.size() ? kept[next_b] : side.size();
    if (next_b > b || next_s > s) hunks.push_back(Hunk{b, next_b, s, next_s, tag});
    if (next_b == base.size()) break;
    b = next_b + 1;
    s = next_s + 1;
  }
  return hunks;
}

bool SameChange(const Hunk& a, const std::vector<int>& a_ids, const Hunk& b, const std::vector<int>& b_ids) {
  return a.base_begin == b.base_begin && a.base_end == b.base_end &&
         std::equal(a_ids.begin() + static_cast<std::ptrdiff_t>(a.side_begin),
                    a_ids.begin() + static_cast<std::ptrdiff_t>(a.side_end),
                    b_ids.begin() + static_cast<std::ptrdiff_t>(b.side_begin),
                    b_ids.begin() + static_cast<std::ptrdiff_t>(b.side_end));
}

}  // namespace

MergeResult MergeLines(const std::vector<std::string>& base, const std::vector<MergeLine>& ours,
                       const std::vector<MergeLine>& theirs) {
  // Equal keys get equal small numbers, so the diff compares numbers.
  std::unordered_map<std::string_view, int> numbers;
  auto number = [&numbers](std::string_view key) {
    return numbers.emplace(key, static_cast<int>(numbers.size())).first->second;
  };
  std::vector<int> base_ids, our_ids, their_ids;
  for (const std::string& key : base) base_ids.push_back(number(key));
  for (const MergeLine& line : ours) our_ids.push_back(number(line.key));
  for (const MergeLine& line : theirs) their_ids.push_back(number(line.key));

  MergeResult result;
  if (their_ids == base_ids) {
    result.lines = ours;
    return result;
  }
  if (our_ids == base_ids) {
    result.lines = theirs;
    return result;
  }

  std::vector<std::size_t> our_kept, their_kept;
  std::vector<Hunk> our_hunks = Diff(base_ids, our_ids, 0, our_kept);
  std::vector<Hunk> their_hunks = Diff(base_ids, their_ids, 1, their_kept);
  for (const Hunk& o : our_hunks) {
    for (Hunk& t : their_hunks) {
      const bool overlap = o.base_begin < t.base_end && t.base_begin < o.base_end;
      const bool same_place = o.base_begin == o.base_end && t.base_begin == t.base_end && o.base_begin == t.base_begin;
      if (!overlap && !same_place) continue;
      if (SameChange(o, our_ids, t, their_ids)) {
        t.dropped = true;
      } else if (same_place && o.base_begin == base.size()) {
        // Both added at the end: a line both added (the same upload taken in twice) is
        // listed once.
        t.skip_begin = o.side_begin;
        t.skip_end = o.side_end;
      } else {
        result.clash = true;
        return result;
      }
    }
  }

  std::vector<Hunk> hunks = our_hunks;
  for (const Hunk& t : their_hunks) {
    if (!t.dropped) hunks.push_back(t);
  }
  // In base order; at one place, insertions before changes and ours before theirs.
  std::sort(hunks.begin(), hunks.end(), [](const Hunk& a, const Hunk& b) {
    const bool a_inserts = a.base_begin == a.base_end, b_inserts = b.base_begin == b.base_end;
    if (a.base_begin != b.base_begin) return a.base_begin < b.base_begin;
    if (a_inserts != b_inserts) return a_inserts;
    return a.side < b.side;
  });
  std::size_t at = 0;
  for (const Hunk& hunk : hunks) {
    // Lines that neither side changed, in our own text.
    for (; at < hunk.base_begin; ++at) result.lines.push_back(ours[our_kept[at]]);
    const std::vector<MergeLine>& side = hunk.side == 0 ? ours : theirs;
    std::vector<int> ours_there(our_ids.begin() + static_cast<std::ptrdiff_t>(hunk.skip_begin),
                                our_ids.begin() + static_cast<std::ptrdiff_t>(hunk.skip_end));
    for (std::size_t i = hunk.side_begin; i < hunk.side_end; ++i) {
      if (hunk.side == 1) {
        const auto same = std::find(ours_there.begin(), ours_there.end(), their_ids[i]);
        if (same != ours_there.end()) {
          ours_there.erase(same);
          continue;
        }
      }
      result.lines.push_back(side[i]);
    }
    at = std::max(at, hunk.base_end);
  }
  for (; at < base.size(); ++at) result.lines.push_back(ours[our_kept[at]]);
  return result;
}

}  // namespace quaylot
