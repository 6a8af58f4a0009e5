// SPDX-License-Identifier: MIT
#include "list/list_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "text/colour_code.h"
#include "text/text.h"
#include "list/addable_name.h"
#include "list/copy_file.h"
#include "list/line_store.h"
#include "platform/files.h"

namespace quaylot {
namespace {

constexpr std::size_t kReadRoom = 255;
constexpr std::size_t kPaddedWidth = 126;
constexpr std::uint8_t kFirstDescColumn = 14;
constexpr std::uint8_t kLastDescColumn = 20;
constexpr std::size_t kSizeField = 11;

constexpr std::array<bool, 256> MakeMarkTable() {
  std::array<bool, 256> marks{};
  for (int b = 1; b <= 13; ++b) marks[b] = true;
  for (int b : {15, 16, 22, 25, 32, 43, 44, 45, 58, 60, 61, 62, 91, 92, 93, 94, 124, 126}) marks[b] = true;
  return marks;
}
constexpr std::array<bool, 256> kMarks = MakeMarkTable();

// A size of 100,000,000,000 bytes or more has 12 digits, one too many for the 11
// characters of SizeText: it is written in binary units with one decimal ("93.1 GiB").
constexpr std::int64_t kFirstSizeInUnits = 100'000'000'000;
constexpr std::string_view kSizeUnits[] = {" GiB", " TiB", " PiB", " EiB"};

std::string SizeTextOf(std::int64_t size) {
  if (size < kFirstSizeInUnits) return PadRight(std::to_string(size), kSizeField);
  double value = static_cast<double>(size) / static_cast<double>(std::int64_t{1} << 30);
  std::size_t unit = 0;
  while (unit + 1 < std::size(kSizeUnits) && std::llround(value * 10) >= 10240) {
    value /= 1024;
    ++unit;
  }
  // Digits by hand: printf's decimal point would follow the locale.
  const long long tenths = std::llround(value * 10);
  return PadRight(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + std::string(kSizeUnits[unit]),
                  kSizeField);
}

bool IsSizeInUnits(std::string_view size_text) {
  const std::size_t blank = size_text.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return false;
  const std::string_view after = size_text.substr(blank);
  return std::any_of(std::begin(kSizeUnits), std::end(kSizeUnits),
                     [&](std::string_view unit) { return after.starts_with(unit); });
}

std::string DateTextOf(const FileTime& time) {
  // Digits by hand for the dates of every listed file: a load makes hundreds of them.
  if (time.month >= 0 && time.month <= 99 && time.day >= 0 && time.day <= 99 && time.year >= 0 && time.year <= 9999) {
    std::string text = "00/00/0000";
    const auto put = [&](std::size_t end, int value, int digits) {
      for (int i = 0; i < digits; ++i, value /= 10) text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(1, time.month, 2);
    put(4, time.day, 2);
    put(9, time.year, 4);
    return text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", time.month, time.day, time.year);
  return text;
}

// A missing list file is made from the header file, or as one line of 78 blanks. That
// line ends in CR LF: an upload processor that appends to the new list with `>>` would
// otherwise glue its entry onto the blanks, a free-text line that the next save cuts.
std::int16_t CreateMissingList(Program& program, const FilePath& list_path) {
  if (!program.Settings.ListHeaderName.empty()) {
    CopyFile(program, FilePath::Path(program.Settings.ListHeaderName), list_path);
    if (program.CopyOk) return dos::kOk;
  }
  // Whole or not at all, and never through a link.
  return CreateNewFile(program.files, list_path, program.Settings.ListHeaderName.empty() ? std::string(78, ' ') + "\r\n" : std::string());
}

// Matches names against the directory, read once; when the directory cannot be listed
// (searchable but not readable) each name is looked up on its own.
class DirectoryMatcher {
 public:
  DirectoryMatcher(FileServices& files, std::string_view dir, const DirectoryTable* given)
      : files_(files), dir_(dir), given_(given) {}

  std::optional<FoundFile> Find(std::string_view name) {
    if (given_ != nullptr) return given_->Find(name);
    if (!read_) {
      read_ = true;
      table_ok_ = table_.Read(files_, dir_) == dos::kOk;
    }
    if (table_ok_) return table_.Find(name);
    std::int16_t status = dos::kOk;
    return FindFile(files_, FilePath::Entry(dir_, name), status);
  }

 private:
  FileServices& files_;
  std::string dir_;
  const DirectoryTable* given_;
  DirectoryTable table_;
  bool read_ = false;
  bool table_ok_ = false;
};

// Reads every line of an open list file, matching each entry against the directory.
ListReadOutcome ReadListLines(FileServices& files, std::string_view dir, const DirectoryTable* table, bool sound,
                              TextReader& reader, ListFileReading& reading) {
  DirectoryMatcher matcher(files, dir, table);
  bool found_any = false;
  reading.desc_column = kFirstDescColumn;
  std::string text;
  do {
    if (reading.lines.size() == static_cast<std::size_t>(kMaxLines)) return ListReadOutcome::kTooLong;
    reader.ReadLine(text, kReadRoom);
    if (reader.Status() != dos::kOk) return ListReadOutcome::kReadFault;
    std::optional<FoundFile> found;
    if (!IsNonFileLine(text)) found = matcher.Find(NameField(text));
    if (found && !found_any) {
      found_any = true;
      std::size_t column = kFirstDescColumn;
      while (column <= text.size() && text[column - 1] == ' ') ++column;
      reading.desc_column = static_cast<std::uint8_t>(std::min<std::size_t>(column, 255));
    }
    reading.lines.push_back(ClassifyListLine(text, found, sound));
  } while (!reader.Eof());
  if (reader.Status() != dos::kOk) return ListReadOutcome::kReadFault;
  reading.stray_mark_line = reader.StrayMarkLine();
  if (reading.desc_column > kLastDescColumn) reading.desc_column = kFirstDescColumn;
  return ListReadOutcome::kLoaded;
}

}  // namespace

std::string_view NameField(std::string_view line) {
  const std::string_view field = line.substr(0, kNameFieldWidth);
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

FilePath ListFileOf(const Program& program, std::string_view dir) {
  return FilePath::InDirectory(dir, program.Settings.ListFileName.str());
}

std::string HeldForm(std::string_view line) {
  line = line.substr(0, kReadRoom);
  std::string text;
  text.reserve(kLineRoom);
  text.assign(line.substr(0, kLineRoom));
  if (text.size() < kPaddedWidth && !HoldsColourCode(line)) {
    text.resize(kPaddedWidth, ' ');
  }
  return text;
}

bool IsNonFileMark(std::uint8_t byte) { return kMarks[byte]; }

bool IsNonFileLine(std::string_view line) {
  return line.empty() || IsNonFileMark(static_cast<std::uint8_t>(line.front()));
}

bool IsMissingMarker(std::string_view size_text) { return size_text == kMissing || size_text == kMissingWithBell; }

ListFileLine ClassifyListLine(std::string_view text, const std::optional<FoundFile>& found, bool sound) {
  ListFileLine line;
  line.read_length = text.find_last_not_of(' ') + 1;  // npos + 1 is 0: a line of blanks
  if (found) {
    line.disk_name = found->name;
    line.date_text = DateTextOf(found->time);
    line.size_text = SizeTextOf(found->size);
  } else if (IsNonFileLine(text)) {
    line.size_text = kNonFile;
  } else {
    line.size_text = sound ? kMissingWithBell : std::string(kMissing);
  }
  if (!found) {
    line.date_text = std::string(10, ' ');
    line.no_file = 1;
  }
  line.text = HeldForm(text);
  return line;
}

void StoreListLine(Program& program, std::int16_t n, const ListFileLine& line) {
  StoreLine(program, line.text, n);
  if (n < 1 || n > kMaxLines) return;
  program.EntryInfo.SizeText[static_cast<std::size_t>(n)] = line.size_text;
  program.EntryInfo.DateText[static_cast<std::size_t>(n)] = line.date_text;
  program.EntryInfo.NoFile[static_cast<std::size_t>(n)] = line.no_file;
}

ListFileReading ReadListFile(const Program& program, std::string_view dir, const DirectoryTable* table) {
  return ReadListFileAt(program, ListFileOf(program, dir), dir, table);
}

ListFileReading ReadListFileAt(const Program& program, const FilePath& file, std::string_view dir,
                               const DirectoryTable* table) {
  ListFileReading reading;
  TextReader reader;
  reading.status = reader.OpenList(program.files, file);
  if (reading.status == dos::kFileNotFound) {
    reading.outcome = ListReadOutcome::kNotFound;
    return reading;
  }
  if (reading.status != dos::kOk) {
    reading.outcome = ListReadOutcome::kOpenFailed;
    return reading;
  }
  reading.lines.reserve(kMaxLines);
  reading.outcome = ReadListLines(program.files, dir, table, program.Settings.Sound, reader, reading);
  reading.status = reader.Status();
  reader.Close();
  return reading;
}

namespace {

// The whole list is read aside first and enters the store only when every line was
// read: a refused or failed load leaves the store, the count and EntryInfo as they were.
ListResult ReadIntoStore(Program& program) {
  FileOperation operation(program.files);
  const FilePath list_path = ListFileOf(program, program.CurrentDir);
  // One read of the directory matches the entries, counts the files the list could
  // take, and finds what a save or a copy that was cut short left here, which goes first.
  DirectoryTable table;
  std::size_t addable = 0;
  const auto count_addable = [&](std::string_view name) { addable += IsAddableName(program, name); };
  bool table_read = table.Read(program.files, program.CurrentDir, count_addable) == dos::kOk;
  if (table_read) table.RemoveLeftovers();
  RemoveLeftoverFiles(program.files, list_path, table_read);
  if (const std::int16_t link = CheckListLink(program.files, list_path); link == dos::kForeignLink || link == dos::kDanglingLink) {
    return ListFailure(link == dos::kDanglingLink ? ListResult::Failure::kNotCreated : ListResult::Failure::kNotOpened,
                       link);
  }
  ListFileReading reading = ReadListFile(program, program.CurrentDir, table_read ? &table : nullptr);
  if (reading.outcome == ListReadOutcome::kNotFound) {
    std::int16_t status = CreateMissingList(program, list_path);
    if (status == dos::kOk) {
      // The new list is a file of the directory too.
      addable = 0;
      table_read = table.Read(program.files, program.CurrentDir, count_addable) == dos::kOk;
      reading = ReadListFile(program, program.CurrentDir, table_read ? &table : nullptr);
      if (reading.outcome == ListReadOutcome::kNotFound || reading.outcome == ListReadOutcome::kOpenFailed) {
        status = reading.status;
      }
    }
    if (status != dos::kOk) return ListFailure(ListResult::Failure::kNotCreated, status, program.CurrentDir);
  }
  switch (reading.outcome) {
    case ListReadOutcome::kLoaded: break;
    case ListReadOutcome::kNotFound:
    case ListReadOutcome::kOpenFailed:
      return ListFailure(ListResult::Failure::kNotOpened, reading.status, program.CurrentDir);
    case ListReadOutcome::kTooLong: return ListResult{ListResult::Failure::kTooLong, dos::kOk, {}};
    case ListReadOutcome::kReadFault: return ListFailure(ListResult::Failure::kNotRead, reading.status);
  }

  const std::vector<ListFileLine>& lines = reading.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) StoreListLine(program, static_cast<std::int16_t>(i + 1), lines[i]);
  // The list as loaded, for a save that finds the file changed by another program.
  program.LoadedList.Path = list_path.Text();
  program.LoadedList.Lines.clear();
  for (const ListFileLine& line : lines) program.LoadedList.Lines.push_back(line.text);
  program.ListView.LineCount = static_cast<std::int16_t>(lines.size());
  program.UnlistedCount = UnlistedCountRecord{};
  if (table_read) {
    // Each file the entries matched counts once, however many lines name it.
    std::vector<std::string_view> listed;
    for (const ListFileLine& line : lines) {
      if (!line.disk_name.empty()) listed.push_back(line.disk_name);
    }
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (const std::string_view name : listed) addable -= std::min<std::size_t>(addable, IsAddableName(program, name));
    program.UnlistedCount =
        UnlistedCountRecord{true, program.CurrentDir.str(), program.LineStore.Stores, program.ListView.LineCount, addable};
  }
  program.DirectorySize = 0;
  program.DescColumn = reading.desc_column;
  program.SaveFailed = false;
  return {};
}

}  // namespace

ListResult LoadList(Program& program, std::string_view dir) {
  program.ListLoaded = false;
  program.CurrentDir = std::string(dir);  // a copy: `dir` may be CurrentDir itself
  const ListResult result = ReadIntoStore(program);
  program.IoStatus = dos::DosCode(result.status);
  program.ListLoaded = result.ok();
  return result;
}

ListResult LoadList(Program& program) {
  const std::string current = FetchLine(program, program.ListView.Current);
  const std::size_t blank = current.find(' ');
  return LoadList(program, blank == std::string::npos ? program.CurrentDir.str() : current.substr(0, blank));
}

void SumDirectorySize(Program& program) {
  // Sizes past 2 GiB in all would not fit: the total stops at the largest value.
  constexpr std::int64_t kCap = std::numeric_limits<std::int32_t>::max();
  std::int64_t total = 0;
  for (std::int16_t n = 1; n <= program.ListView.LineCount && n <= kMaxLines; ++n) {
    const std::string_view text = program.EntryInfo.SizeText[static_cast<std::size_t>(n)];
    // A size in units is 100,000,000,000 bytes or more: past the cap on its own.
    if (IsSizeInUnits(text)) {
      total = kCap;
      continue;
    }
    const std::string_view number = text.substr(0, text.find(' '));
    std::int64_t value = 0;
    bool is_number = !number.empty();
    for (char c : number) {
      if (c < '0' || c > '9') {
        is_number = false;
        break;
      }
      value = std::min(value * 10 + (c - '0'), kCap);
    }
    if (is_number) total = std::min(total + value, kCap);
  }
  program.DirectorySize = static_cast<std::int32_t>(total);
}

}  // namespace quaylot
