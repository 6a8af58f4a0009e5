// SPDX-License-Identifier: MIT
#include "board/descript_ion.h"

#include "text/text.h"

namespace quaylot {
namespace {

// The mark at the end of a line whose description runs over several lines.
constexpr std::string_view kMultiLineMark = "\x04\xC2";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "\n" is a line break and "\\" a backslash; any other backslash stays as it is.
std::string MultiLineText(std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has no partner and is kept.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      lines += text[i + 1] == 'n' ? "\r\n" : "\\";
      // Steps over the second character, so an escaped backslash followed by "n" gives a backslash
      // and a plain "n", not a line break.
      ++i;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace


DescriptionFileLine ParseDescriptionLine(std::string_view line) {
  DescriptionFileLine parsed;
  // Stored before any parsing, so a line that names no file still keeps its text.
  parsed.text = std::string(line);
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::size_t name_end = 0;
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return parsed;  // a quote left open names nothing
    parsed.name = std::string(line.substr(at + 1, close - at - 1));
    name_end = close + 1;
  } else {
    name_end = at;
    while (name_end < line.size() && !IsBlank(line[name_end])) ++name_end;
    parsed.name = std::string(line.substr(at, name_end - at));
  }
  // For the line "my file.zip" in quotes, two blanks, then Old tools, the name is my file.zip and
  // the description Old tools, without the blanks between.
  std::size_t text = name_end;
  while (text < line.size() && IsBlank(line[text])) ++text;
  std::string_view description = line.substr(text);
  // Only a marked line has its escapes decoded; without the mark, a path such as C:\new keeps its
  // backslash and "n".
  if (description.ends_with(kMultiLineMark)) {
    description.remove_suffix(kMultiLineMark.size());
    parsed.description = MultiLineText(description);
  } else {
    parsed.description = std::string(description);
  }
  return parsed;
}

std::string DescriptionLineOf(std::string_view name, std::string_view description) {
  // Without the quotes ParseDescriptionLine would end the name MY FILE.ZIP at MY.
  const bool quoted = name.find(' ') != std::string_view::npos;
  return (quoted ? "\"" + std::string(name) + "\"" : std::string(name)) + " " + std::string(description);
}

std::optional<std::string> DescriptionFile::For(std::string_view name) const {
  // Holds the first match that ignores case while the search goes on, since an exact match further
  // down wins. With readme.txt before README.TXT, asking for README.TXT gives the second line and
  // Readme.Txt the first.
  const DescriptionFileLine* caseless = nullptr;
  const std::string upper = UpperCase(name);
  for (const DescriptionFileLine& line : lines) {
    if (line.name == name) return line.description;
    if (caseless == nullptr && !line.name.empty() && UpperCase(line.name) == upper) caseless = &line;
  }
  if (caseless != nullptr) return caseless->description;
  return std::nullopt;
}

DescriptionFile ReadDescriptionFile(FileServices& files, std::string_view dir) {
  DescriptionFile file;
  const FilePath path = FilePath::Entry(dir, kDescriptionFileName);
  if (const std::int16_t link = CheckListLink(files, path); link == dos::kForeignLink || link == dos::kDanglingLink) {
    file.status = link;
    return file;
  }
  TextReader reader;
  file.status = reader.Open(files, path);
  if (file.status != dos::kOk) return file;
  std::size_t bytes = 0;
  std::string line;
  while (reader.ReadLine(line, kDescriptionLineRoom)) {
    // Two are added for the line break whatever it was in the file, so empty lines count towards
    // the limit too.
    bytes += line.size() + 2;
    if (bytes > kDescriptionFileRoom) {
      // The status remains kOk here, so a caller has to look at too_big as well.
      file.too_big = true;
      file.lines.clear();
      return file;
    }
    file.lines.push_back(ParseDescriptionLine(line));
  }
  // ReadLine also returns false on a fault, and only the status tells that from the end of the
  // file. Lines read before a fault are dropped, so a partial file is never handed on.
  file.status = reader.Status();
  if (file.status != dos::kOk) file.lines.clear();
  return file;
}

}  // namespace quaylot
