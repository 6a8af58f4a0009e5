// SPDX-License-Identifier: MIT
#include "board/area_export.h"

#include <set>

#include "text/colour_code.h"
#include "list/continuation_line.h"
#include "list/list_file.h"
#include "list/list_result.h"
#include "list/list_write.h"
#include "text/text.h"

namespace quaylot {
namespace {

// The text of a line without its colour codes; control bytes become blanks.
std::string PlainText(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // Tested before the control bytes: the lead-in (22) is itself below 32 and would become a
    // blank, leaving the rest of its code in the text as if it were words.
    if (byte == kColourLeadIn) {
      i += ColourCodeLength(line.substr(i));
      continue;
    }
    // A blank, not nothing, so that words parted only by a tab stay two words.
    text += byte < 32 || byte == 127 ? ' ' : line[i];
    ++i;
  }
  return text;
}

// Words joined by single blanks.
void AppendWords(std::string& joined, std::string_view text) {
  std::size_t at = 0;
  // Joining "  v1.2   demo " to "Game" gives "Game v1.2 demo"; a text of blanks alone adds
  // nothing. After the last word the find gives npos, which the min turns into the text's end.
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (!joined.empty()) joined += ' ';
    joined += text.substr(at, end - at);
    at = end;
  }
}

}  // namespace

std::string JoinedDescription(std::string_view entry, const std::vector<std::string>& continuations) {
  std::string joined;
  // The name field is cut off by its width in raw bytes, before colour codes go. The min keeps
  // substr from throwing on an entry shorter than that field.
  AppendWords(joined, PlainText(entry.substr(std::min(entry.size(), kNameFieldWidth))));
  for (const std::string& line : continuations) {
    std::string text = PlainText(line.substr(AfterLeadingColourCodes(line)));
    const std::size_t mark = text.find_first_not_of(' ');
    // Only the first mark goes: "  | + extras" leaves " + extras". A blank line has no mark, and
    // the npos test keeps text[mark] from being read.
    if (mark != std::string::npos && (text[mark] == '|' || text[mark] == '+')) text.erase(0, mark + 1);
    AppendWords(joined, text);
  }
  return joined;
}

// The whole new file is put together in memory, lines from the list first and retained old lines
// after them, then written once. Each early return before that write leaves the old file
// untouched.
AreaExport ExportDescriptionFile(Program& program, const std::string& dir) {
  AreaExport result;
  const FilePath list_path = ListFileOf(program, dir);
  if (const std::int16_t link = CheckListLink(program.files, list_path);
      link == dos::kForeignLink || link == dos::kDanglingLink) {
    result.error = "the list file is " + DosReasonText(link);
    return result;
  }
  const ListFileReading reading = ReadListFile(program, dir);
  switch (reading.outcome) {
    case ListReadOutcome::kLoaded: break;
    case ListReadOutcome::kNotFound: result.error = "there is no list file to write it from"; return result;
    case ListReadOutcome::kTooLong: result.error = "the list file has more than 512 lines"; return result;
    case ListReadOutcome::kOpenFailed:
    case ListReadOutcome::kReadFault:
      result.error = "the list file cannot be read: " +
                     ListFailure(ListResult::Failure::kNotRead, reading.status, dir).cause;
      return result;
  }
  const DescriptionFile old = ReadDescriptionFile(program.files, dir);
  // A missing old file is fine and adds no lines. One that is there but cannot be read ends the
  // export, since the write would replace lines never seen.
  if (old.too_big || (old.status != dos::kOk && old.status != dos::kFileNotFound)) {
    result.error = std::string(kDescriptionFileName) + " cannot be read: " +
                   (old.too_big ? "it is larger than 8 MiB" : DosReasonText(old.status)) + "; it is as it was";
    return result;
  }

  std::vector<std::string> lines;
  std::set<std::string> described;  // upper case: DOS names know no case
  for (std::size_t i = 0; i < reading.lines.size(); ++i) {
    const ListFileLine& line = reading.lines[i];
    // The first entry of a name wins; a later one differing only in case is passed over. The name
    // is noted before its description is known, so an entry with none still keeps the old file's
    // line for it out.
    if (line.disk_name.empty() || !described.insert(UpperCase(line.disk_name)).second) continue;
    std::vector<std::string> continuations;
    for (std::size_t next = i + 1; next < reading.lines.size() && IsContinuationLine(reading.lines[next].text); ++next) {
      continuations.push_back(reading.lines[next].text);
    }
    const std::string description = JoinedDescription(line.text, continuations);
    if (description.empty()) continue;  // a file without a description has no line
    lines.push_back(DescriptionLineOf(line.disk_name, description));
    ++result.from_list;
  }
  DirectoryTable table;
  const bool table_read = table.Read(program.files, dir) == dos::kOk;
  for (const DescriptionFileLine& line : old.lines) {
    if (line.name.empty() || described.count(UpperCase(line.name)) != 0) continue;
    if (!table_read || !table.Find(line.name)) continue;
    lines.push_back(line.text);
    ++result.kept;
  }

  // With an old file present the write goes on even for no lines, so stale ones do not stay.
  if (lines.empty() && old.status == dos::kFileNotFound) {
    result.ok = true;  // nothing to describe, and no file to bring up to date
    return result;
  }
  std::vector<MergeLine> ours;
  for (const std::string& line : lines) ours.push_back(MergeLine{HeldForm(line), line});
  const ListWrite write = WriteListFile(program, FilePath::Entry(dir, kDescriptionFileName), ours);
  // Looked at before the clash: a write can both clash and fail, and then there is no rescue file
  // to name.
  if (write.status != dos::kOk) {
    result.error = "it could not be written (" + DosReasonText(write.status) + "); it is as it was";
    return result;
  }
  // The new text exists only in the rescue file, so ok and written both stay false.
  if (write.clashed) {
    result.rescue_path = write.rescue_path;
    result.error = "the old one could not be merged; it is as it was, and the new one went to " + write.rescue_path;
    return result;
  }
  result.ok = true;
  result.written = true;
  return result;
}

}  // namespace quaylot
