// SPDX-License-Identifier: MIT
// The board of a race: QLT.DAT, the area AREA whose list every writer writes, and SALE.
// The list holds fixed lines, one region of lines for each Quaylot (between marker
// lines, the only lines that Quaylot changes), and below them the lines the writers
// append. Every line is told apart by its text, so that the list can be checked after
// each race whoever wrote it last.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot::race {

inline constexpr const char* kAreaDir = "AREA";
inline constexpr const char* kListName = "FILES.BBS";
// The owners of the two regions: the Quaylot under test and the second one.
inline constexpr const char* kFirstQuaylot = "q1";
inline constexpr const char* kSecondQuaylot = "q2";

// Lays out a fresh board in `root` (made when missing): QLT.DAT naming C:\AREA and
// C:\SALE, the files of the list's entries, and the list.
void LayOutBoard(const std::string& root);

std::string ListPath(const std::string& root);

// The list's lines with their trailing blanks cut (Quaylot pads the lines it saves).
std::vector<std::string> ReadListLines(const std::string& path);

// The marker lines around the region of `owner` ("q1", "q2").
std::string RegionBegin(std::string_view owner);
std::string RegionEnd(std::string_view owner);

// Where the region of `owner` stands in `lines`: the 0-based index of its begin and end
// markers; nullopt when they are not there once each, in that order.
struct RegionSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin - 1; }
};
std::optional<RegionSpan> FindRegion(const std::vector<std::string>& lines, std::string_view owner);
std::vector<std::string> RegionLines(const std::vector<std::string>& lines, const RegionSpan& span);

// A line of the region of a Quaylot: an entry (NAME padded to 13 columns, then the token)
// or a free-text line (a blank, then the token).
std::string EntryLine(std::string_view name, std::string_view token);
std::string TextLine(std::string_view token);
// The name of an entry line, or empty for a free-text line.
std::string EntryName(std::string_view line);

// A writer's line: an upload's entry whose description carries the token.
std::string WriterLine(int number, std::string_view kind, std::string_view token);
bool IsWriterLine(std::string_view line);

// The fixed lines of the layout, in order: every line but the regions' and the writers'.
const std::vector<std::string>& FixedLines();
// What in `lines` is neither a region's content nor a writer's line, when that differs
// from the fixed lines: a description of the difference; empty when they agree.
std::string FixedLinesDamage(const std::vector<std::string>& lines);

// Rewrites the list in place without its writers' lines, under the fcntl and flock
// locks the writers take (nothing else writes it while the suite prunes).
void PruneWriterLines(const std::string& path);

}  // namespace quaylot::race
