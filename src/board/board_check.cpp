// SPDX-License-Identifier: MIT
#include "board/board_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "board/descript_ion.h"
#include "board/dos_names.h"
#include "board/same_content.h"
#include "list/list_file.h"
#include "platform/files.h"
#include "platform/mount_table.h"
#include "text/text.h"

namespace quaylot {
namespace {

// One area as read from the disk.
struct Area {
  std::string dir;
  bool readable = false;        // the directory could be listed
  bool list_usable = false;     // the list was read whole, or is missing
  // Filled as the last step of ReadArea and left empty when the directory is unreadable or a
  // repeat, so such an area adds nothing to the comparison between areas. Hidden files, the list
  // and the description file are kept out.
  std::vector<DirectoryItem> files;  // regular files a list may name, by name
  std::vector<Finding> findings;
};

// Zero-padded as month/day/year: month 3, day 7 of 2024 gives "03/07/2024".
std::string DateOf(const FileTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", time.month, time.day, time.year);
  return text;
}

std::string SizeAndDate(const DirectoryItem& item) {
  return std::to_string(item.size) + (item.size == 1 ? " byte, " : " bytes, ") + DateOf(item.time);
}

// The empty test comes first because front() on an empty view is undefined.
bool IsHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The reference returned points into area.findings, so it holds only until the next Add to the
// same area. Callers set the further fields at once and then let it go.
Finding& Add(Area& area, FindingKind kind, std::string name, std::string detail, std::string reason = "") {
  Finding finding;
  finding.area = area.dir;
  finding.kind = kind;
  finding.name = std::move(name);
  finding.detail = std::move(detail);
  finding.reason = std::move(reason);
  area.findings.push_back(std::move(finding));
  return area.findings.back();
}

// The size and date of a file on disk, as fields.
Finding& WithFile(Finding& finding, const DirectoryItem& item) {
  finding.size = item.size;
  finding.date = item.time;
  return finding;
}

// 24 * 60 * 60 seconds in nanoseconds; dividing an age by it drops the part of a day that is left
// over.
constexpr std::int64_t kNsPerDay = 86'400'000'000'000LL;

// "5 minutes", "3 hours", "2 days": how long ago a file last changed.
std::string AgeText(std::int64_t age_ns) {
  const std::int64_t minutes = age_ns / 60'000'000'000LL;
  const auto count = [](std::int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  // A file dated later than now has a negative age and lands here too.
  if (minutes < 1) return "under a minute";
  if (minutes < 60) return count(minutes, "minute");
  // Hours run up to 47 and days start at 2, each rounded down: 90 minutes is "1 hour", 2879
  // minutes "47 hours", 2880 minutes "2 days".
  if (minutes < 48 * 60) return count(minutes / 60, "hour");
  return count(minutes / (24 * 60), "day");
}

// A hidden temporary file of a save or a copy. Every one is reported, whichever host
// made it, but one that a running process on this host is writing.
void CheckTempFile(Area& area, const DirectoryItem& item, std::int64_t now_ns) {
  // No maker means the name tells no host or process. It is then either an interrupted save of the
  // other naming, reported without those facts, or some other hidden file, which passes without a
  // finding.
  const std::optional<TempFileMaker> maker = TempFileMakerOf(item.name);
  if (!maker) {
    if (IsInterruptedWriteName(item.name)) {
      Finding& finding =
          Add(area, FindingKind::kStray, item.name, "left by a save that was cut short (" + SizeAndDate(item) + ")");
      WithFile(finding, item).age_seconds = (now_ns - item.changed_ns) / 1'000'000'000;
    }
    return;
  }
  if (maker->running) return;
  const std::int64_t age = now_ns - item.changed_ns;
  const std::string maker_text = "host " + maker->host_tag + (maker->this_host ? " (this one)" : "") + ", process " +
                                 maker->process + (maker->this_host ? ", which is gone" : "");
  // Running makers have already returned, so a file from this host counts as abandoned at any age.
  // For another host only the age can decide, since its processes are not known here.
  const std::string removal = maker->this_host || age > kTempFileLifetimeNs
                                  ? "the next opening of the area removes it"
                                  : "the first opening of the area after it is a day old removes it";
  Finding& finding = Add(area, FindingKind::kStray, item.name,
                         "left by a save or a copy that was cut short (" + maker_text + "); last changed " +
                             AgeText(age) + " ago, " + removal + " (" + SizeAndDate(item) + ")");
  WithFile(finding, item);
  finding.host = maker->host_tag;
  finding.this_host = maker->this_host;
  finding.process = maker->process;
  finding.age_seconds = age / 1'000'000'000;
}

// The files on disk by name, for the facts of the files a list names.
using ItemsByName = std::map<std::string, const DirectoryItem*>;

// Walks the list in line order and reports long lines, missing files, repeats and, when asked, old
// files. It also fills `matched` with the names found on disk, which ReadArea later needs to tell
// the unlisted files, so this has to run before that loop.
void CheckListLines(Area& area, const std::string& list_name, const ListFileReading& reading,
                    std::set<std::string>& matched, const ItemsByName& on_disk, const CheckOptions& options,
                    std::int64_t now_ns) {
  if (reading.stray_mark_line > 0) {
    // A Unix tool appended lines to a list that ended in Ctrl-Z: read, and the mark
    // goes at the next save, but a DOS reader would stop there.
    Finding& finding = Add(area, FindingKind::kList, list_name,
                           "a stray end-of-file mark at line " + std::to_string(reading.stray_mark_line) +
                               ": lines after it are read",
                           "stray_mark");
    finding.line = static_cast<int>(reading.stray_mark_line);
  }
  std::map<std::string, std::size_t> first_line;  // file on disk -> the line that named it first
  for (std::size_t i = 0; i < reading.lines.size(); ++i) {
    const ListFileLine& line = reading.lines[i];
    const std::size_t number = i + 1;
    if (line.read_length > kLineRoom) {
      // The wording stops at 255, while the finding's length field takes read_length as it is. A
      // long line is not skipped: its name still goes through the checks below.
      const std::string length = line.read_length >= 255 ? "255 or more" : std::to_string(line.read_length);
      Finding& finding = Add(area, FindingKind::kList, list_name,
                             "line " + std::to_string(number) + " has " + length + " characters; Quaylot keeps 127",
                             "long_line");
      finding.line = static_cast<int>(number);
      finding.length = static_cast<std::int64_t>(line.read_length);
    }
    // Tested after the length, so an overlong header or separator is still reported, but never
    // looked up as a file.
    if (IsNonFileLine(line.text)) continue;
    const std::string name(NameField(line.text));
    // Such a line enters neither `matched` nor `first_line`, so a missing name listed twice gives
    // two missing findings and no duplicate.
    if (line.disk_name.empty()) {
      Add(area, FindingKind::kMissing, name, "listed on line " + std::to_string(number) + ", not on disk").line =
          static_cast<int>(number);
      continue;
    }
    // The spelling on disk is stored, not the one in the list, because ReadArea looks it up by the
    // exact disk name.
    matched.insert(line.disk_name);
    const auto [at, fresh] = first_line.emplace(line.disk_name, number);
    if (!fresh) {
      Finding& finding = Add(area, FindingKind::kDuplicate, name,
                             "listed again on line " + std::to_string(number) + " (first on line " +
                                 std::to_string(at->second) + ")",
                             "listed_twice");
      finding.line = static_cast<int>(number);
      finding.other_line = static_cast<int>(at->second);
      continue;
    }
    const auto item = on_disk.find(line.disk_name);
    if (!options.older_than_days || item == on_disk.end()) continue;
    // Whole days, rounded down. With a limit of 30, a file aged 30 days and 23 hours counts as 30
    // and passes; at 31 full days it is reported.
    const std::int64_t age_days = (now_ns - item->second->time.nanoseconds_since_epoch) / kNsPerDay;
    if (age_days <= *options.older_than_days) continue;
    Finding& finding =
        Add(area, FindingKind::kOld, name,
            "listed on line " + std::to_string(number) + ", last changed " + DateOf(item->second->time) + ", " +
                std::to_string(age_days) + (age_days == 1 ? " day" : " days") + " ago (more than " +
                std::to_string(*options.older_than_days) + ")");
    WithFile(finding, *item->second);
    finding.line = static_cast<int>(number);
    finding.age_days = age_days;
  }
}

// Reads one directory and its list and turns what it sees into findings on `area`. The two
// identity containers are shared by all the calls of one CheckBoard run, which is how a directory
// met earlier is recognised.
void ReadArea(Area& area, const Program& program, const CheckOptions& options,
              std::set<std::pair<std::uint64_t, std::uint64_t>>& dirs_seen,
              std::map<std::pair<std::uint64_t, std::uint64_t>, std::string>& dir_names) {
  const std::string list_name = program.Settings.ListFileName.str();
  std::vector<DirectoryItem> items;
  DirectoryItem self;
  if (const std::int16_t status = ListDirectory(program.files, area.dir, items, &self); status != dos::kOk) {
    // The cause as the file menu names it: an unmapped drive says which variable to set.
    Add(area, FindingKind::kList, list_name,
        "the directory cannot be read: " + ListFailure(ListResult::Failure::kNotOpened, status, area.dir).cause,
        "directory_unreadable");
    return;
  }
  // Device and inode identify the directory itself, so two different texts that lead to the same
  // place count as one.
  const std::pair<std::uint64_t, std::uint64_t> identity{self.device, self.inode};
  if (!dirs_seen.insert(identity).second) {
    // The name is there already: each identity that gets into dirs_seen has its text stored below
    // before the next area is read.
    const std::string& first = dir_names[identity];
    Add(area, FindingKind::kDuplicate, area.dir,
        first == area.dir ? std::string("named more than once in QLT.DAT; checked once")
                          : "the same directory as " + first + "; checked there",
        "same_directory")
        .other_area = first;
    return;
  }
  dir_names[identity] = area.dir;
  area.readable = true;
  // A warning only; the area is still checked in full.
  if (const std::optional<MountEntry> mount = MountOfDirectory(program.files, area.dir);
      mount && LocksStayOnOneMachine(mount->type)) {
    Finding& finding =
        Add(area, FindingKind::kShare, area.dir,
            "on " + mount->type + " (" + mount->source + " at " + mount->mount_point +
                "), whose locks do not reach other machines: lists written there from two machines lose lines");
    finding.fs_type = mount->type;
    finding.mount_source = mount->source;
    finding.mount_point = mount->mount_point;
  }
  // Must come before the pointers in `on_disk` are taken, as sorting moves the items about. It
  // also puts the per-file findings in name order and settles which spelling comes first in a case
  // clash.
  std::sort(items.begin(), items.end(), [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });

  DirectoryTable table;
  table.Take(items);
  const ListFileReading reading = ReadListFile(program, area.dir, &table);
  std::set<std::string> matched;
  ItemsByName on_disk;
  // These pointers go into `items` and are used only while the list is checked. The loop further
  // down moves items out, so `on_disk` must not be read after it begins.
  for (const DirectoryItem& item : items) on_disk.emplace(item.name, &item);
  // list_usable stays false in the cases where the list could not be taken in, which keeps every
  // file of the area from being reported as unlisted.
  switch (reading.outcome) {
    case ListReadOutcome::kLoaded:
      area.list_usable = true;
      CheckListLines(area, list_name, reading, matched, on_disk, options, program.files.Now());
      break;
    case ListReadOutcome::kNotFound:
      // Without a LISTFILE name there is no list to read, nor one that opening could make.
      if (list_name.empty()) {
        Add(area, FindingKind::kList, "QLT.DAT", "names no LISTFILE: no list file can be read or made", "no_listfile");
        break;
      }
      // With `matched` empty, each file that could be offered is then reported as unlisted,
      // besides the finding for the absent list.
      area.list_usable = true;
      // A directory with no file to list (a fresh SALE directory) needs no list yet.
      if (std::any_of(items.begin(), items.end(), [](const DirectoryItem& item) {
            return item.kind == DirectoryItem::Kind::kRegular && !IsHidden(item.name);
          })) {
        Add(area, FindingKind::kList, list_name, "no list file (Quaylot makes one when the area is opened)", "no_list");
      }
      break;
    case ListReadOutcome::kTooLong:
      Add(area, FindingKind::kList, list_name, "more than 512 lines; Quaylot refuses to open it", "too_many_lines");
      break;
    case ListReadOutcome::kOpenFailed:
    case ListReadOutcome::kReadFault:
      Add(area, FindingKind::kList, list_name, "cannot be read: " + DosReasonText(reading.status), "list_unreadable");
      break;
  }

  std::map<std::string, std::vector<std::string>> spellings;  // upper case -> names on disk
  for (DirectoryItem& item : items) {
    if (item.kind != DirectoryItem::Kind::kRegular) continue;
    // Hidden files end here: they are never unlisted, empty, badly named or compared with other
    // areas.
    if (IsHidden(item.name)) {
      CheckTempFile(area, item, program.files.Now());
      continue;
    }
    // Recorded before the skip below, so two spellings of the list file or the description file
    // still show up as a case clash.
    spellings[UpperCase(item.name)].push_back(item.name);
    // The list and the description file are the area's own, no files to offer.
    if (UpperCase(item.name) == UpperCase(list_name) || IsDescriptionFileName(item.name)) continue;
    // This and the next two checks are independent, so one file can be unlisted, empty and badly
    // named at once.
    if (area.list_usable && matched.count(item.name) == 0) {
      WithFile(Add(area, FindingKind::kUnlisted, item.name, "not in the list (" + SizeAndDate(item) + ")"), item);
    }
    if (item.size == 0) WithFile(Add(area, FindingKind::kEmpty, item.name, "zero bytes"), item);
    if (const std::string problem = DosNameProblem(item.name); !problem.empty()) {
      // The reason is picked by the opening words of DosNameProblem's text; rewording that message
      // there would turn device names into "not_8_3" here.
      Add(area, FindingKind::kName, item.name, problem, problem.starts_with("a DOS device") ? "device_name" : "not_8_3");
    }
    // Has to stay last in the loop, because the move empties the item the checks above read.
    area.files.push_back(std::move(item));
  }
  for (const auto& [upper, names] : spellings) {
    // A single spelling gives nothing. README, ReadMe and readme give two findings, both naming
    // README, which sorts first.
    for (std::size_t i = 1; i < names.size(); ++i) {
      Add(area, FindingKind::kCase, names[i],
          "differs from " + names[0] + " only in letter case; a DOS caller reaches only one of them")
          .other_name = names[0];
    }
  }
}

std::string PathText(const Area& area, const DirectoryItem& item) { return area.dir + "\\" + item.name; }

// The same name (letter case not counting) in two areas, and the same content under
// any names anywhere on the board: each file after the first of its kind is reported,
// naming the first.
void CheckAcrossAreas(FileServices& services, std::vector<Area>& areas, const ContentProgress& progress) {
  std::vector<ContentFile> files;
  // Runs parallel to `files`: where[i] tells the area and position of files[i], and turns the
  // indexes in FindSameContent's groups back into files.
  std::vector<std::pair<std::size_t, std::size_t>> where;  // area, file
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> first_by_name;
  std::map<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>> same_name_as;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    for (std::size_t f = 0; f < areas[a].files.size(); ++f) {
      const DirectoryItem& item = areas[a].files[f];
      files.push_back(ContentFile{FilePath::Entry(areas[a].dir, item.name), item.size, item.device, item.inode});
      where.emplace_back(a, f);
      const auto [at, fresh] = first_by_name.emplace(UpperCase(item.name), std::make_pair(a, f));
      // Equal names within one area are left out, being case clashes that ReadArea has reported. A
      // name in areas 0, 1 and 2 gives entries for 1 and 2, both pointing to 0.
      if (!fresh && at->second.first != a) same_name_as[{a, f}] = at->second;
    }
  }
  std::map<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>> same_content_as;
  for (const std::vector<std::size_t>& group : FindSameContent(services, files, progress)) {
    // A group {2, 5, 7} makes files 5 and 7 point to 2, so the order within a group decides which
    // file is named as the first. Unlike names, equal contents inside one area count as well.
    for (std::size_t i = 1; i < group.size(); ++i) same_content_as[where[group[i]]] = where[group.front()];
  }
  for (std::size_t a = 0; a < areas.size(); ++a) {
    for (std::size_t f = 0; f < areas[a].files.size(); ++f) {
      const auto name_it = same_name_as.find({a, f});
      const auto content_it = same_content_as.find({a, f});
      // The reference stays good while findings are added, since Add grows area.findings and not
      // area.files.
      const DirectoryItem& item = areas[a].files[f];
      const auto text_of = [&](std::pair<std::size_t, std::size_t> at) {
        return PathText(areas[at.first], areas[at.first].files[at.second]);
      };
      const auto add = [&](const char* words, const char* reason, std::pair<std::size_t, std::size_t> at) {
        Finding& finding = Add(areas[a], FindingKind::kDuplicate, item.name, words + text_of(at), reason);
        finding.other_area = areas[at.first].dir;
        finding.other_name = areas[at.first].files[at.second].name;
        WithFile(finding, item);
      };
      // One joint finding when name and content point to the same file. If they point to different
      // files, both are reported separately below.
      if (name_it != same_name_as.end() && content_it != same_content_as.end() &&
          name_it->second == content_it->second) {
        add("same name and content as ", "same_name_and_content", name_it->second);
        continue;
      }
      if (name_it != same_name_as.end()) add("same name as ", "same_name", name_it->second);
      if (content_it != same_content_as.end()) add("same content as ", "same_content", content_it->second);
    }
  }
}

}  // namespace

std::string_view FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kMissing: return "missing";
    case FindingKind::kUnlisted: return "unlisted";
    case FindingKind::kDuplicate: return "duplicate";
    case FindingKind::kEmpty: return "empty";
    case FindingKind::kCase: return "case";
    case FindingKind::kName: return "name";
    case FindingKind::kList: return "list";
    case FindingKind::kStray: return "stray";
    case FindingKind::kShare: return "share";
    case FindingKind::kOld: return "old";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Reads every area before comparing any, because the comparison needs the file lists of all of
// them. The findings are gathered last, once both steps have added theirs.
std::vector<Finding> CheckBoard(const Program& program, const std::vector<std::string>& dirs,
                                const CheckProgress& progress, const CheckOptions& options) {
  FileOperation operation(program.files);
  std::vector<Area> areas(dirs.size());
  std::set<std::pair<std::uint64_t, std::uint64_t>> dirs_seen;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> dir_names;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    areas[i].dir = dirs[i];
    ReadArea(areas[i], program, options, dirs_seen, dir_names);
    // The test is needed because calling an empty std::function throws.
    if (progress) progress(i + 1, dirs.size(), 0, 0);
  }
  CheckAcrossAreas(program.files, areas, [&](std::size_t done, std::size_t total) {
    if (progress) progress(dirs.size(), dirs.size(), done, total);
  });
  std::vector<Finding> findings;
  for (Area& area : areas) {
    // The order of the enumerators is the order in the report. A stable sort keeps findings of one
    // kind as they were found: missing files by list line, unlisted ones by name.
    std::stable_sort(area.findings.begin(), area.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.kind < b.kind; });
    for (Finding& finding : area.findings) findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace quaylot
