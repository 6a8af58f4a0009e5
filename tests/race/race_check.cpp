// SPDX-License-Identifier: MIT
#include "race/race_check.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

#include "race/race_board.h"

namespace quaylot::race {
namespace {

namespace fs = std::filesystem;

// The rescue files in `dir`: its plain files (its folders hold other state) but the
// journal of changes, which lives there too.
std::set<std::string> RescueFilesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  // With the error code, a folder that does not exist yet gives an empty set instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name == "journal" || name.rfind("journal.cut-", 0) == 0) continue;
    // Keeps the full path, because SaverCheck::Check matches it against the path in a notice and
    // opens the file by it.
    if (entry.is_regular_file(error)) names.insert(entry.path().string());
  }
  return names;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // The bars make empty lines and blanks at a line's end visible in the report.
  for (const std::string& line : lines) text += "\n      |" + line + "|";
  return text;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// What is left of `written` when another write landed over its front (its end, a line
// of its own), when it was put past the file's end (NUL bytes before it), or when it went
// over the blanks and the line end of another line of the writer's (`others`), so that
// the two stand whole on one line.
bool CrossedForm(const std::string& line, const std::string& written, const std::set<std::string>& others) {
  // Every string ends with the empty one, so an empty line would otherwise pass the test for a
  // leftover end.
  if (line.empty()) return false;
  const std::size_t text = line.find_first_not_of('\0');
  // After leading NUL bytes the rest must be the whole line as written; a line of nothing but NUL
  // bytes gives npos and is refused.
  if (text != 0) return text != std::string::npos && line.compare(text, std::string::npos, written) == 0;
  // A shorter line counts only if it is the very end of what was written: "w-000024-fe52" does for
  // a line with that token, the same with " and more" after it does not.
  if (line.size() < written.size()) return written.ends_with(line);
  for (const std::string& other : others) {
    // The length test keeps the subtraction below from wrapping round, and rules out two texts
    // that overlap.
    if (other == written || line.size() < other.size() + written.size()) continue;
    const std::string_view between(line.data() + other.size(), line.size() - other.size() - written.size());
    // Either line may stand first; what lies between them must be blanks or nothing.
    const bool other_first = line.starts_with(other) && line.ends_with(written);
    const bool written_first = line.starts_with(written) && line.ends_with(other);
    if ((other_first || written_first) && IsBlank(between)) return true;
  }
  return false;
}

}  // namespace

void WriterLines::Check(const std::vector<std::string>& lines, Findings& findings) {
  // Copied before the loop, which erases from live_ as it goes. When two lines stand joined on
  // one, each is judged against the other, and the second must still find the first here after its
  // erasure. Such a pair counts as 2 crossed.
  std::set<std::string> all;
  for (const auto& [token, line] : live_) all.insert(line);
  for (auto it = live_.begin(); it != live_.end();) {
    int found = 0;
    bool whole = true;
    const std::string* seen = nullptr;
    for (const std::string& line : lines) {
      // Searches by token, not by the full text, so that a damaged line is still found and can be
      // told from one that is gone.
      if (line.find(it->first) == std::string::npos) continue;
      ++found;
      whole = whole && line == it->second;
      seen = &line;
    }
    if (found == 1 && whole) {
      ++it;
      continue;
    }
    // `seen` is set whenever found is 1, so it can be followed here. Two or more hits are a loss
    // even for a crossing writer.
    if (crossing_ && found == 1 && CrossedForm(*seen, it->second, all)) {
      ++findings.crossed;
      findings.notes.push_back("crossed " + it->first + " (the file system put it at a stale end: \"" + *seen +
                               "\" is left of it)");
      // Remembered because the remnant stays in the list: KindRun::Check leaves out such lines, by
      // IsCrossed, before it looks for damage to the fixed ones.
      crossed_.insert(*seen);
      it = live_.erase(it);
      continue;
    }
    ++findings.lost;
    findings.notes.push_back("lost " + it->first +
                             (found == 0  ? " (not in the list)"
                              : found > 1 ? " (" + std::to_string(found) + " times in the list)"
                                          : " (its line is not as written)"));
    it = live_.erase(it);
  }
}

// known_ is read through the member rescues_, as the parameter has been moved from; this relies on
// rescues_ being declared before known_.
SaverCheck::SaverCheck(std::string owner, std::string rescues)
    : owner_(std::move(owner)), rescues_(std::move(rescues)), known_(RescueFilesIn(rescues_)) {}

void SaverCheck::Check(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                       const SaveOutcome& outcome, Findings& findings) {
  const std::set<std::string> now = RescueFilesIn(rescues_);
  std::set<std::string> fresh;
  // Both sets are sorted, as set_difference requires. Files seen now become known just below, so
  // each one is news at a single check only.
  std::set_difference(now.begin(), now.end(), known_.begin(), known_.end(), std::inserter(fresh, fresh.end()));
  known_ = now;
  for (const std::string& notice : outcome.notices) {
    if (notice.find("elsewhere") != std::string::npos) ++findings.clashes;
    findings.notes.push_back("quaylot " + owner_ + " said: " + notice);
  }
  bool rescued = false;
  for (const std::string& named : outcome.named) {
    // A long path is shown by its end after "...".
    const std::string tail = named.rfind("...", 0) == 0 ? named.substr(3) : named;
    std::optional<std::string> file;
    for (const std::string& path : fresh) {
      // Compares the ends of the paths, which serves full and shortened names alike. If several
      // new files match, the last in sorted order is taken.
      if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) file = path;
    }
    if (!file) {
      ++findings.rescue_faults;
      findings.notes.push_back("the notice names " + named + ", which is no new rescue file");
      continue;
    }
    // Claimed by this notice: a second notice naming it finds no new file, and what is left in
    // `fresh` after the loop was named by none.
    fresh.erase(*file);
    const std::vector<std::string> saved = ReadListLines(*file);
    const std::optional<RegionSpan> span = FindRegion(saved, owner_);
    // The file must hold the whole region just as it was saved; the rest of its list is not
    // compared.
    if (span && RegionLines(saved, *span) == expected) {
      rescued = true;
      ++findings.rescued;
    } else {
      ++findings.rescue_faults;
      findings.notes.push_back("the rescue file " + *file + " does not hold quaylot " + owner_ + "'s version");
    }
  }
  for (const std::string& path : fresh) {
    // Counted even when the list itself holds the change.
    ++findings.rescue_faults;
    findings.notes.push_back("a rescue file that no notice named: " + path);
  }

  const std::optional<RegionSpan> span = FindRegion(lines, owner_);
  const std::vector<std::string> region = span ? RegionLines(lines, *span) : std::vector<std::string>{};
  // One good rescue file excuses a region that differs. A faulty one does not, so a named file
  // without the change adds both a rescue fault and an undone change.
  if (region != expected && !rescued) {
    ++findings.undone;
    findings.notes.push_back("quaylot " + owner_ + "'s change is undone; it saved:" + Joined(expected) +
                             "\n    the list holds:" + (span ? Joined(region) : " no lines of " + owner_));
  }
}

}  // namespace quaylot::race
