// SPDX-License-Identifier: MIT
#include "board/new_uploads.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "archive/description_lines.h"
#include "board/same_content.h"
#include "list/continuation_line.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "text/colour_code.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Names as DOS lists them: letter case not counting, then byte order.
bool NameOrder(const std::string& a, const std::string& b) {
  // Byte order settles names that differ only in case, so "Foo" and "FOO" get a fixed order rather
  // than whatever std::sort leaves.
  const std::string upper_a = UpperCase(a), upper_b = UpperCase(b);
  return upper_a != upper_b ? upper_a < upper_b : a < b;
}

std::string SameDirText(std::string_view dir) { return UpperCase(StripTrailingBackslash(dir)); }

// Marks each new file whose content some file of another area has.
void FindDuplicates(const Program& program, const std::vector<FoundFile>& files, std::vector<NewUpload>& added,
                    AreaListings* listings) {
  if (added.empty()) return;
  std::vector<std::int64_t> size_of;  // of each new file, by its place in `added`
  std::unordered_set<std::int64_t> sizes;
  for (const NewUpload& upload : added) {
    const auto file = std::find_if(files.begin(), files.end(), [&](const FoundFile& f) { return f.name == upload.name; });
    // Each name in added must occur in files, for find_if is relied on to hit; AddUnlistedFiles
    // takes the names from there.
    size_of.push_back(file->size);
    sizes.insert(file->size);
  }
  // The other areas' files of a size that a new file has.
  std::vector<ContentFile> others;
  // Runs level with others: where[k] is the full name of others[k], the text that duplicate_of
  // gets.
  std::vector<std::string> where;
  std::unordered_set<std::int64_t> other_sizes;
  AreaListings own;
  AreaListings& board = listings != nullptr ? *listings : own;
  for (const std::string& dir : program.AreaDirs) {
    if (SameDirText(dir) == SameDirText(program.CurrentDir)) continue;
    const std::vector<DirectoryItem>* items = board.Of(program.files, dir);
    if (items == nullptr) continue;
    for (const DirectoryItem& item : *items) {
      if (sizes.count(item.size) == 0) continue;
      others.push_back(ContentFile{FilePath::Entry(dir, item.name), item.size, item.device, item.inode});
      where.push_back(dir + "\\" + item.name);
      other_sizes.insert(item.size);
    }
  }
  // Only a new file of a size that some other area's file has can be a copy: the
  // others are not read at all.
  std::vector<ContentFile> candidates;
  std::vector<std::size_t> upload_of;  // the place in `added` of each new candidate
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (other_sizes.count(size_of[i]) == 0) continue;
    candidates.push_back(ContentFile{FilePath::Entry(program.CurrentDir, added[i].name), size_of[i], 0, 0});
    upload_of.push_back(i);
  }
  if (candidates.empty()) return;
  // The new files' identities, so that another spelling of this directory in QLT.DAT
  // does not make each of them a copy of itself.
  std::vector<DirectoryItem> here;
  ListDirectory(program.files, program.CurrentDir, here);
  for (ContentFile& candidate : candidates) {
    for (const DirectoryItem& item : here) {
      if (item.name == candidate.path.name) {
        candidate.device = item.device;
        candidate.inode = item.inode;
      }
    }
  }
  // New files take places 0 to new_count - 1 and the others follow, so a place in a group tells
  // its kind. With 2 new files, place 3 is others[1] and where[1].
  const std::size_t new_count = candidates.size();
  candidates.insert(candidates.end(), others.begin(), others.end());
  for (const std::vector<std::size_t>& group : FindSameContent(program.files, candidates)) {
    const auto other = std::find_if(group.begin(), group.end(), [&](std::size_t i) { return i >= new_count; });
    // Copies among the new files alone are not marked.
    if (other == group.end()) continue;
    for (std::size_t i : group) {
      if (i < new_count) added[upload_of[i]].duplicate_of = where[*other - new_count];
    }
  }
}

// The files on disk that the loaded list's entries name.
std::set<std::string> ListedFiles(const Program& program, const DirectoryTable& table) {
  // A set, so a file that two entries name counts once; CountAddableFiles relies on this when it
  // subtracts.
  std::set<std::string> matched;
  for (std::int16_t n = 1; n <= program.ListView.LineCount && n <= kMaxLines; ++n) {
    const std::string line = FetchLine(program, n);
    if (IsNonFileLine(line)) continue;
    if (const auto found = table.Find(NameField(line))) matched.insert(found->name);
  }
  return matched;
}

}  // namespace

const std::vector<DirectoryItem>* AreaListings::Of(FileServices& files, const std::string& dir) {
  // A directory is read on the first call only; later calls give the kept result, so changes on
  // disk since then do not show. A failed read leaves the optional empty and is not tried again.
  auto [at, fresh] = listed_.try_emplace(dir);
  if (fresh) {
    std::vector<DirectoryItem> items;
    if (ListDirectory(files, dir, items) == dos::kOk) {
      std::erase_if(items, [](const DirectoryItem& item) {
        return item.kind != DirectoryItem::Kind::kRegular || item.name.front() == '.';
      });
      at->second = std::move(items);
    }
  }
  return at->second ? &*at->second : nullptr;
}

std::size_t UploadReport::Described() const {
  return static_cast<std::size_t>(std::count_if(added.begin(), added.end(), [](const NewUpload& u) {
    return u.source != DescriptionSource::kNone;
  }));
}

std::size_t UploadReport::Duplicates() const {
  return static_cast<std::size_t>(
      std::count_if(added.begin(), added.end(), [](const NewUpload& u) { return !u.duplicate_of.empty(); }));
}

std::vector<FoundFile> AddableFiles(const Program& program, std::vector<std::string>* not_listable) {
  DirectoryTable table;
  if (table.Read(program.files, program.CurrentDir) != dos::kOk) return {};
  const std::set<std::string> matched = ListedFiles(program, table);
  const std::string list_name = UpperCase(program.Settings.ListFileName);
  std::vector<std::string> names = table.Names();
  std::sort(names.begin(), names.end(), NameOrder);
  std::vector<FoundFile> files;
  for (const std::string& name : names) {
    // The list itself and the description files lie in the same directory but are no uploads; they
    // are left out without entering not_listable.
    if (matched.count(name) != 0 || UpperCase(name) == list_name || IsDescriptionFileName(name)) continue;
    const auto found = IsListableName(name) ? table.Find(name) : std::nullopt;
    // Find may answer with a file of another spelling; an entry of this name would then lead to
    // that file, so this one is reported instead.
    if (found && found->name == name) {
      files.push_back(*found);
    } else if (not_listable != nullptr) {
      not_listable->push_back(name);
    }
  }
  return files;
}

std::size_t CountAddableFiles(const Program& program) {
  // Right after a load, the load's own read of the directory told it.
  const UnlistedCountRecord& known = program.UnlistedCount;
  // The kept count stands only if the directory, the number of stores and the line count are all
  // as recorded with it; otherwise the directory is read again.
  if (known.Known && program.ListLoaded && known.Dir == program.CurrentDir.str() &&
      known.Stores == program.LineStore.Stores && known.LineCount == program.ListView.LineCount) {
    return known.Count;
  }
  FileOperation operation(program.files);
  auto addable = [&](std::string_view name) { return IsAddableName(program, name); };
  // The files that could be listed, counted as the directory is read, less those listed.
  std::size_t count = 0;
  DirectoryTable table;
  if (table.Read(program.files, program.CurrentDir, [&](std::string_view name) { count += addable(name); }) != dos::kOk) {
    return 0;
  }
  // Each listed file takes off 1 if the same test counted it above, and 0 if not. The min keeps
  // the unsigned count from wrapping below 0.
  for (const std::string& name : ListedFiles(program, table)) count -= std::min<std::size_t>(count, addable(name));
  return count;
}

namespace {

// The form of a date standing at the start of `text` ("MM-DD-YY"), or empty.
std::string DateFormAt(std::string_view text) {
  const auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  if (!digits(0, 2) || !digits(3, 2) || (text[2] != '-' && text[2] != '/') || text[5] != text[2]) return "";
  const int month = (text[0] - '0') * 10 + (text[1] - '0'), day = (text[3] - '0') * 10 + (text[4] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return "";
  const std::string separator(1, text[2]);
  for (const std::size_t year : {std::size_t{4}, std::size_t{2}}) {
    // The date must end the text or be followed by a blank: "12-24-95 Game" gives MM-DD-YY,
    // "12-24-1995" gives MM-DD-YYYY, and "12-24-95x" gives neither.
    if (digits(6, year) && (text.size() == 6 + year || text[6 + year] == ' ')) {
      return "MM" + separator + "DD" + separator + std::string(year, 'Y');
    }
  }
  return "";
}

}  // namespace

std::string ListDateForm(const Program& program) {
  for (std::int16_t n = 1; n <= program.ListView.LineCount && n <= kMaxLines; ++n) {
    const std::string line = FetchLine(program, n);
    if (IsNonFileLine(line) || line.size() <= kNameFieldWidth) continue;
    const std::size_t text = line.find_first_not_of(' ', kNameFieldWidth);
    if (text == std::string::npos) continue;
    // The first entry whose description starts with a date decides for the whole list; entries
    // before it without one are passed over.
    if (std::string form = DateFormAt(std::string_view(line).substr(text)); !form.empty()) return form;
  }
  return "MM-DD-YY";
}

std::string DateInForm(const FileTime& time, std::string_view form) {
  // "MM-DD-YYYY" ends with "YY" as well, hence the second test. The year 2005 in the short form is
  // "05", as %02d keeps the zero.
  const bool short_year = form.ends_with("YY") && !form.ends_with("YYYY");
  const char separator = form.size() > 2 ? form[2] : '/';
  char text[32];
  if (short_year) {
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", time.month, separator, time.day, separator, time.year % 100);
  } else {
    std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", time.month, separator, time.day, separator, time.year);
  }
  return text;
}

std::string ContinuationPrefix(const Program& program) {
  // Starts at 2 because each line is looked at with the one above it: a continuation line under a
  // non-file line is passed over, as it does not continue an entry.
  for (std::int16_t n = 2; n <= program.ListView.LineCount && n <= kMaxLines; ++n) {
    const std::string line = FetchLine(program, n);
    if (!IsContinuationLine(line) || IsNonFileLine(FetchLine(program, static_cast<std::int16_t>(n - 1)))) continue;
    // Its colour codes, blanks and tabs, and the mark after them: a bar or a plus, or
    // another sign that stands alone.
    std::size_t text = AfterLeadingColourCodes(line);
    while (text < line.size() && (line[text] == ' ' || line[text] == '\t')) ++text;
    std::string prefix = line.substr(0, text);
    if (text < line.size()) {
      const auto mark = static_cast<unsigned char>(line[text]);
      const bool word = (mark >= '0' && mark <= '9') || (mark >= 'A' && mark <= 'Z') || (mark >= 'a' && mark <= 'z');
      const bool alone = text + 1 >= line.size() || line[text + 1] == ' ';
      // A bar or plus counts even with text right behind it; another sign must stand alone. So "-
      // text" gives the mark "- ", but "-text" gives none, and neither does a letter or digit.
      if (mark == '|' || mark == '+' || (mark > 32 && mark < 127 && !word && alone)) {
        const std::size_t after = line.find_first_not_of(' ', text + 1);
        prefix += line.substr(text, after == std::string::npos ? 2 : after - text);
      }
    }
    return prefix;
  }
  // No line to copy from: a DescColumn of 34 gives 33 blanks and then the bar. The max keeps a
  // column of 0 from becoming a huge size.
  return std::string(static_cast<std::size_t>(std::max<int>(program.DescColumn - 1, 0)), ' ') + "| ";
}

namespace {

// Appends `line` to `lines`, spread over as many lines as the list file keeps whole:
// the part past `width` (the saver's width for that kind of line) goes on a further
// continuation line, split at the last blank when there is one after `text_start`.
// A line with a colour code is saved whole and stays as it is.
void AppendWrapped(std::vector<std::string>& lines, std::string line, std::size_t text_start, std::size_t width,
                   std::string_view continuation) {
  while (line.size() > width && !HoldsColourCode(line)) {
    // The search starts at width, not width - 1: a blank there leaves exactly width characters
    // before it. With width 10, "abcdef ghijkl" splits at 6 into "abcdef" and "ghijkl".
    std::size_t cut = line.rfind(' ', width);
    std::size_t rest = cut + 1;
    // A blank at or before text_start is not inside the text; splitting there would leave the line
    // without any of it, so a word too long is cut at width instead.
    if (cut == std::string::npos || cut <= text_start) {
      cut = width;
      rest = width;
    }
    const std::size_t next = line.find_first_not_of(' ', rest);
    if (next == std::string::npos) break;  // only blanks beyond: the saver's cut loses nothing
    // Each pass drops next characters and puts the prefix in their place, so the line gets shorter
    // only when next is the greater; otherwise the loop would not end.
    if (next <= continuation.size()) break;  // a prefix as wide as the line leaves no room to wrap into
    lines.push_back(TrimTrailingBlanks(line.substr(0, cut)));
    line = std::string(continuation) + line.substr(next);
    // The remainder is a continuation line, whichever kind the first was, so its start and width
    // change for the next pass.
    text_start = continuation.size();
    width = kSavedTextWidth;
  }
  lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> UploadLines(std::string_view name, const std::vector<std::string>& description,
                                     std::uint8_t desc_column, std::string_view continuation) {
  std::vector<std::string> lines;
  std::string first(name);
  // desc_column counts from 1: column 34 means 33 characters before the text.
  const std::size_t text_start = std::max<std::size_t>(name.size(), static_cast<std::size_t>(std::max<int>(desc_column - 1, 0)));
  if (!description.empty()) first = PadRight(first, text_start) + description.front();
  AppendWrapped(lines, first.substr(0, kLineRoom), text_start, kSavedEntryWidth, continuation);
  for (std::size_t i = 1; i < description.size(); ++i) {
    AppendWrapped(lines, (std::string(continuation) + description[i]).substr(0, kLineRoom), continuation.size(),
                  kSavedTextWidth, continuation);
  }
  return lines;
}

UploadReport AddUnlistedFiles(Program& program, const ArchiveLibrary& archives, Descriptions descriptions) {
  UploadOptions options;
  options.descriptions = descriptions;
  return AddUnlistedFiles(program, archives, options);
}

UploadReport AddUnlistedFiles(Program& program, const ArchiveLibrary& archives, const UploadOptions& options) {
  UploadReport report;
  const std::vector<FoundFile> files = AddableFiles(program, &report.not_listable);
  // Prefix and date form are taken before a line is added, so they come from the list as it stood,
  // not from this call's own lines.
  const std::string continuation = ContinuationPrefix(program);
  const std::string date_form = options.date ? ListDateForm(program) : std::string();
  for (const FoundFile& file : files) {
    // Taken anew for each file, since each one added takes up lines. Once it is 0, all the
    // remaining files go to left_out.
    const int room = kMaxLines - program.ListView.LineCount;
    if (room <= 0) {
      report.left_out.push_back(file.name);
      continue;
    }
    NewUpload upload;
    upload.name = file.name;
    ArchiveDescription description;
    // The description file goes first, even with kNamesOnly. An answer from it, though empty,
    // means the archive is not asked.
    if (const std::optional<std::string> listed =
            options.description_file != nullptr ? options.description_file->For(file.name) : std::nullopt) {
      description.source = DescriptionSource::kDescriptionFile;
      description.text = *listed;
    } else if (options.descriptions != Descriptions::kNamesOnly) {
      description = ReadArchiveDescription(program.files, FilePath::Entry(program.CurrentDir, file.name), {}, archives);
    }
    // The file is not added at all, not even by name, so it stays unlisted and a later run finds
    // it again.
    if (!description.reader_missing.empty()) {
      report.need_reader.push_back(file.name);
      report.reader_missing = archives.FileName();
      report.reader_problem = description.reader_missing;
      continue;
    }
    std::vector<std::string> text = DescriptionLines(description.text);
    // Set before the date goes in, so that a file with only a date still has the source kNone and
    // Described does not count it.
    upload.source = text.empty() ? DescriptionSource::kNone : description.source;
    upload.problem = description.problem;
    if (options.date) {
      const std::string date = DateInForm(file.time, date_form);
      if (text.empty()) {
        text.push_back(date);
      } else {
        text.front() = date + " " + text.front();
      }
    }
    std::vector<std::string> lines = UploadLines(file.name, text, program.DescColumn, continuation);
    // room is at least 1 here, so the entry line itself stays and only continuation lines are
    // lost.
    if (lines.size() > static_cast<std::size_t>(room)) lines.resize(static_cast<std::size_t>(room));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::optional<FoundFile> found = i == 0 ? std::optional<FoundFile>(file) : std::nullopt;
      ++program.ListView.LineCount;
      StoreListLine(program, program.ListView.LineCount, ClassifyListLine(lines[i], found, program.Settings.Sound));
    }
    upload.lines = lines.size();
    report.added.push_back(std::move(upload));
  }
  if (!report.added.empty()) program.ListChanged = true;
  // Runs once for all the new files, so the other areas are gone through once and not per file. It
  // only fills in the report; the list lines stay as stored.
  FindDuplicates(program, files, report.added, options.listings);
  return report;
}

}  // namespace quaylot
