// SPDX-License-Identifier: MIT
#include "race/race_board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"
#include "text/text.h"

namespace quaylot::race {
namespace {

namespace fs = std::filesystem;

constexpr int kRegionEntries = 6;  // entries each Quaylot starts with
// Entry numbers run on from this stretch into the next, and FixedEntry spells their total out as
// "of 80", so the two counts must add up to 80 for that text to hold.
constexpr int kFixedAbove = 40;    // fixed entries between the two regions
constexpr int kFixedBelow = 40;    // and below the second one
constexpr const char* kHeader = " ==== The race area: every line of this list is checked after each race ====";
constexpr const char* kUploads = " ---- uploads below ----";

// Pads with zeros but never cuts: Number(7, 3) gives "007" and Number(1234, 3) gives "1234". The
// max with 0 matters there, since 3 - 4 = -1 cast to size_t would ask for a huge string.
std::string Number(int value, int digits) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(std::max(0, digits - static_cast<int>(text.size()))), '0') + text;
}

std::string FixedEntry(int number) {
  return EntryLine("F" + Number(number, 3) + ".ZIP", "a fixed entry, " + std::to_string(number) + " of 80");
}

std::string RegionEntryName(std::string_view owner, int number) {
  return std::string(owner == kFirstQuaylot ? "A" : "B") + Number(number, 2) + ".ZIP";
}

// `fixed` is a part of `lines` in the same order. With 6 entries a region and 40 + 40 fixed
// entries, `lines` has 98 lines, `fixed` 86 (header, 4 markers, 80 entries, the uploads line) and
// `files` 92 names.
struct Layout {
  std::vector<std::string> lines;  // the whole list
  std::vector<std::string> fixed;  // its fixed lines
  std::vector<std::string> files;  // the entries' files
};

// Built on the first call and kept until the program ends, so the board that is written and the
// lines it is checked against come from one source, and the reference FixedLines hands out stays
// valid.
const Layout& TheLayout() {
  static const Layout layout = [] {
    Layout made;
    const auto fixed = [&made](const std::string& line) {
      made.lines.push_back(line);
      made.fixed.push_back(line);
    };
    const auto region = [&](std::string_view owner) {
      // The markers go in as fixed lines, so that FixedLinesDamage notices when one is lost; the
      // entries between them go into `lines` only, as a Quaylot may change those.
      fixed(RegionBegin(owner));
      for (int i = 1; i <= kRegionEntries; ++i) {
        const std::string name = RegionEntryName(owner, i);
        made.lines.push_back(EntryLine(name, std::string(owner) + "-start-" + Number(i, 2)));
        made.files.push_back(name);
      }
      fixed(RegionEnd(owner));
    };
    const auto fixed_entries = [&](int from, int count) {
      for (int i = from; i < from + count; ++i) {
        fixed(FixedEntry(i));
        made.files.push_back("F" + Number(i, 3) + ".ZIP");
      }
    };
    fixed(kHeader);
    region(kFirstQuaylot);
    fixed_entries(1, kFixedAbove);
    region(kSecondQuaylot);
    // Starts at 41, so no two fixed entries share a name or a text.
    fixed_entries(kFixedAbove + 1, kFixedBelow);
    fixed(kUploads);
    return made;
  }();
  return layout;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The explicit flush brings a failed write to light here; left to the stream's destructor, it
  // would pass unseen.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Both locks a writer of the list may take: fcntl (lockf) and flock.
class BothLocks {
 public:
  // Waits until both locks are granted. If flock fails, the destructor does not run for the
  // half-built object, and the fcntl lock lasts until the caller closes the descriptor.
  explicit BothLocks(int fd) : fd_(fd) {
    // The zeroed l_start and l_len mean from the first byte to the end of the file, however far it
    // grows.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A signal can interrupt the wait with EINTR, which is no failure: the call is simply made
    // again.
    while (fcntl(fd_, F_SETLKW, &whole) != 0) {
      if (errno != EINTR) throw std::runtime_error(std::string("cannot lock the list: ") + std::strerror(errno));
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw std::runtime_error(std::string("cannot flock the list: ") + std::strerror(errno));
    }
  }
  // Unlocks in the reverse order and leaves the descriptor open. It belongs to the caller, who
  // must close it only after this object is gone.
  ~BothLocks() {
    flock(fd_, LOCK_UN);
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd_, F_SETLK, &whole);
  }
  BothLocks(const BothLocks&) = delete;
  BothLocks& operator=(const BothLocks&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string ListPath(const std::string& root) { return root + "/" + kAreaDir + "/" + kListName; }

// The leading blank makes a marker read as free text, so EntryName returns "" for it. Markers are
// compared as whole lines, so their text must not end in a blank, which ReadListLines would cut.
std::string RegionBegin(std::string_view owner) { return " ---- lines of quaylot " + std::string(owner) + " ----"; }
std::string RegionEnd(std::string_view owner) { return " ---- end of quaylot " + std::string(owner) + " ----"; }

std::string EntryLine(std::string_view name, std::string_view token) {
  std::string line(name);
  // Sets the width to exactly 13, so a longer name would be cut. "A01.ZIP" gets 6 blanks, a
  // writer's 12-character name just one, the blank at which EntryName finds the name's end.
  line.resize(13, ' ');
  return line + std::string(token);
}

std::string TextLine(std::string_view token) { return " " + std::string(token); }

std::string EntryName(std::string_view line) {
  if (line.empty() || line[0] == ' ') return "";
  // Without a blank, find gives npos and the whole line is the name.
  return std::string(line.substr(0, line.find(' ')));
}

// The name must have the shape IsWriterLine tests, which holds for numbers up to 9999999: an
// eighth digit would move ".ZIP" from its place.
std::string WriterLine(int number, std::string_view kind, std::string_view token) {
  return EntryLine("W" + Number(number, 7) + ".ZIP", "an upload by " + std::string(kind) + " " + std::string(token));
}

// Looks only at the first 12 characters, as in "W0000007.ZIP": W at 0, digits at 1 to 7, ".ZIP"
// from 8. A writer's line with a damaged description still counts as one.
bool IsWriterLine(std::string_view line) {
  if (line.size() < 12 || line[0] != 'W' || line.substr(8, 4) != ".ZIP") return false;
  for (std::size_t i = 1; i < 8; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

void LayOutBoard(const std::string& root) {
  const fs::path board(root);
  fs::create_directories(board / kAreaDir);
  fs::create_directories(board / "SALE");
  WriteFile(board / "QLT.DAT", "LISTFILE FILES.BBS\r\nSYSDIR C:\\AREA\r\nSALEDIR C:\\SALE\r\n");
  WriteFile(board / "SALE" / kListName, " The SALE directory\r\n");
  const Layout& layout = TheLayout();
  for (const std::string& name : layout.files) WriteFile(board / kAreaDir / name, "an upload of " + name + "\r\n");
  std::string list;
  for (const std::string& line : layout.lines) list += line + "\r\n";
  // The list is written last: KindRun::SetUp takes its appearance on the writers' mount as the
  // sign that the board is there.
  WriteFile(board / kAreaDir / kListName, list);
}

std::vector<std::string> ReadListLines(const std::string& path) {
  std::vector<std::string> lines = testing::ReadCrLfLines(path);
  for (std::string& line : lines) line = TrimTrailingBlanks(line);
  return lines;
}

// Scans to the end even after both markers are found, as a second copy of either makes the region
// ambiguous. For a header, begin marker, one entry and end marker the span is {1, 3}, with size()
// 1.
std::optional<RegionSpan> FindRegion(const std::vector<std::string>& lines, std::string_view owner) {
  const std::string begin = RegionBegin(owner), end = RegionEnd(owner);
  std::optional<std::size_t> at_begin, at_end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == begin) {
      if (at_begin) return std::nullopt;
      at_begin = i;
    } else if (lines[i] == end) {
      if (at_end) return std::nullopt;
      at_end = i;
    }
  }
  if (!at_begin || !at_end || *at_end < *at_begin) return std::nullopt;
  return RegionSpan{*at_begin, *at_end};
}

std::vector<std::string> RegionLines(const std::vector<std::string>& lines, const RegionSpan& span) {
  // Needs a span that FindRegion found in these same lines. The + 1 steps over the begin marker,
  // and the end marker is left out as the range's end; markers side by side give an empty list.
  return {lines.begin() + static_cast<std::ptrdiff_t>(span.begin) + 1,
          lines.begin() + static_cast<std::ptrdiff_t>(span.end)};
}

const std::vector<std::string>& FixedLines() { return TheLayout().fixed; }

std::string FixedLinesDamage(const std::vector<std::string>& lines) {
  std::vector<std::string> rest;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line == RegionBegin(kFirstQuaylot) || line == RegionBegin(kSecondQuaylot)) {
      // Also catches a lost end marker of the first region: `inside` is then still true when the
      // second region begins.
      if (inside) return "a region begins inside another: " + line;
      inside = true;
      rest.push_back(line);
    } else if (line == RegionEnd(kFirstQuaylot) || line == RegionEnd(kSecondQuaylot)) {
      inside = false;
      rest.push_back(line);
    } else if (!inside && !IsWriterLine(line)) {
      rest.push_back(line);
    }
  }
  const std::vector<std::string>& fixed = FixedLines();
  for (std::size_t i = 0; i < std::max(rest.size(), fixed.size()); ++i) {
    if (i >= rest.size()) return "fixed line " + std::to_string(i + 1) + " is gone: " + fixed[i];
    if (i >= fixed.size()) return "a line that no one wrote: " + rest[i];
    if (rest[i] != fixed[i])
      return "fixed line " + std::to_string(i + 1) + " is \"" + rest[i] + "\", not \"" + fixed[i] + "\"";
  }
  return "";
}

// Rewrites the same file instead of replacing it, so a writer that keeps the list open goes on
// writing to the file everyone reads.
void PruneWriterLines(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  try {
    BothLocks locks(fd);
    std::string kept;
    for (const std::string& line : testing::ReadCrLfLines(path)) {
      // Trimmed for the test only; the line is kept as it was read.
      if (!IsWriterLine(TrimTrailingBlanks(line))) kept += line + "\r\n";
    }
    // Cut to nothing first, or the old list's tail would remain behind the shorter text. A write
    // of fewer bytes than asked counts as failed.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, kept.data(), kept.size(), 0) != static_cast<ssize_t>(kept.size()) ||
        fsync(fd) != 0) {
      throw std::runtime_error("cannot rewrite " + path + ": " + std::strerror(errno));
    }
  } catch (...) {
    // By now `locks` has been destroyed, so its unlocking still had an open descriptor.
    close(fd);
    throw;
  }
  close(fd);
}

}  // namespace quaylot::race
