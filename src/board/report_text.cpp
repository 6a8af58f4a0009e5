// SPDX-License-Identifier: MIT
#include "board/report_text.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "text/cp437.h"
#include "text/text.h"

namespace quaylot {
namespace {

// The length of a valid UTF-8 sequence at `at`, else 0. A C1 control (U+0080 to
// U+009F; U+009B is CSI to xterm) counts as no text.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // Both callers come here only with a byte of 128 or more, so this limit shuts out just U+0080 to
  // U+009F. The bytes C2 9B give 0, and Convert then shows them as two code page 437 glyphs
  // instead of passing the control on.
  char32_t code = 0;
  const std::size_t length = Utf8SequenceLength(text, at, &code);
  return length > 0 && code >= 0xa0 ? length : 0;
}

enum class Escape { kTerminal, kJson };

std::string Convert(std::string_view bytes, Escape escape) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 128) {
      if (const std::size_t length = Utf8Length(bytes, i)) {
        // The sequence is taken whole and stepped over whole; going on byte by byte would turn its
        // remaining bytes into code page 437 glyphs.
        text.append(bytes.substr(i, length));
        i += length;
      } else {
        text += Cp437ToUtf8(byte);
        ++i;
      }
      continue;
    }
    char code[8];
    if (byte < 32 || byte == 127) {
      std::snprintf(code, sizeof code, escape == Escape::kJson ? "\\u%04x" : "\\x%02X", byte);
      text += code;
    } else if (escape == Escape::kJson && (byte == '"' || byte == '\\')) {
      text += '\\';
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(byte);
    }
    ++i;
  }
  return text;
}

}  // namespace

std::string OutsideText(std::string_view bytes) { return Convert(bytes, Escape::kTerminal); }

// The outer quotes are added after Convert, which would otherwise escape them too.
std::string JsonString(std::string_view bytes) { return "\"" + Convert(bytes, Escape::kJson) + "\""; }

// Area, name and detail go through OutsideText, so a line feed in a name is shown as \x0A and does
// not split the finding over two lines.
std::string PlainFindingLine(const Finding& finding) {
  return OutsideText(finding.area) + ": " + std::string(FindingKindName(finding.kind)) + ": " +
         OutsideText(finding.name) + ": " + OutsideText(finding.detail);
}

// True when every byte from 128 up belongs to a sequence that Convert copies unchanged. Bytes
// below 128 need no test, control bytes included, because a JSON reader turns their escapes back
// into the same bytes. Empty text gives true.
bool ShownAsItIs(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 128) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Without the cast, a byte from 128 up could be negative where char is signed, and the shift
    // would index before the digits. Byte 0x82 gives "8", then "2".
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

std::string Iso8601(const FileTime& time) {
  using namespace std::chrono;
  // The offset from UTC is what the local fields say less what the moment is.
  const sys_days day = year_month_day{year{time.year}, month{static_cast<unsigned>(time.month)},
                                      std::chrono::day{static_cast<unsigned>(time.day)}};
  // The local fields are counted as if they were UTC, so that the difference from the real moment
  // is the zone's offset.
  const std::int64_t local_seconds =
      duration_cast<seconds>(day.time_since_epoch()).count() + time.hour * 3600 + time.minute * 60 + time.second;
  std::int64_t utc_seconds = time.nanoseconds_since_epoch / 1'000'000'000;
  // Division rounds toward zero, but a clock shows the second that has begun, so moments before
  // 1970 with a fraction go one down: -1.5 s becomes -2. At an offset of one hour, -1 would leave
  // 3599 seconds, cut to 59 minutes, and print +00:59.
  if (time.nanoseconds_since_epoch % 1'000'000'000 < 0) --utc_seconds;
  const std::int64_t offset_minutes = (local_seconds - utc_seconds) / 60;
  // The sign is printed apart from the digits. For -330 minutes this gives 5 and 30, so "-05:30";
  // for -30 the hour is 0 and could not carry the sign by itself.
  const std::int64_t offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second, offset_minutes < 0 ? '-' : '+', static_cast<int>(offset / 60),
                static_cast<int>(offset % 60));
  return text;
}

namespace {

// Members of a JSON object, in the order added.
class JsonObject {
 public:
  void Text(std::string_view name, std::string_view value) { Member(name, JsonString(value)); }
  // A name: as UTF-8 text, and, where that text is not its bytes, the bytes in hexadecimal.
  void Name(std::string_view name, std::string_view value) {
    Text(name, value);
    // The glyph text alone does not tell which bytes the name has on disk. The bytes "caf" and
    // 0x82 give the name "café" and a second member, such as name_bytes, with "63616682".
    if (!ShownAsItIs(value)) Member(std::string(name) + "_bytes", "\"" + HexBytes(value) + "\"");
  }
  void Number(std::string_view name, std::int64_t value) { Member(name, std::to_string(value)); }
  void Bool(std::string_view name, bool value) { Member(name, value ? "true" : "false"); }
  std::string Done() const { return "{" + members_ + "}"; }

 private:
  // The value must already be JSON, since it goes in unchanged; only the member's name is quoted
  // here. Names are not checked for repeats, so callers add each one once.
  void Member(std::string_view name, const std::string& value) {
    if (!members_.empty()) members_ += ',';
    members_ += JsonString(name) + ":" + value;
  }
  std::string members_;
};

}  // namespace

// The members schema, area, kind, name and detail are in every object. The others appear only when
// the finding has them, so a reader must take a lacking member as not known or not applicable.
std::string JsonFindingLine(const Finding& finding) {
  JsonObject object;
  object.Number("schema", kFindingSchema);
  object.Name("area", finding.area);
  object.Text("kind", FindingKindName(finding.kind));
  object.Name("name", finding.name);
  if (!finding.reason.empty()) object.Text("reason", finding.reason);
  // Zero stands for no line here, so it is left out.
  if (finding.line > 0) object.Number("line", finding.line);
  if (finding.other_line > 0) object.Number("other_line", finding.other_line);
  if (!finding.other_area.empty()) object.Name("other_area", finding.other_area);
  if (!finding.other_name.empty()) object.Name("other_name", finding.other_name);
  // Here it is the presence of a value that counts, not the value: a size of 0 is written, and so
  // is a this_host of false further down.
  if (finding.size) object.Number("size", *finding.size);
  if (finding.date) object.Text("date", Iso8601(*finding.date));
  if (finding.age_days) object.Number("age_days", *finding.age_days);
  if (finding.length) object.Number("length", *finding.length);
  if (!finding.host.empty()) object.Text("host", finding.host);
  if (finding.this_host) object.Bool("this_host", *finding.this_host);
  if (!finding.process.empty()) object.Text("process", finding.process);
  if (finding.age_seconds) object.Number("age_seconds", *finding.age_seconds);
  if (!finding.fs_type.empty()) object.Text("fs_type", finding.fs_type);
  if (!finding.mount_source.empty()) object.Text("mount_source", finding.mount_source);
  if (!finding.mount_point.empty()) object.Text("mount_point", finding.mount_point);
  object.Text("detail", finding.detail);
  return object.Done();
}

std::string FindingSummary(const std::vector<Finding>& findings, std::size_t areas) {
  const std::string in_areas = " in " + std::to_string(areas) + (areas == 1 ? " area" : " areas");
  if (findings.empty()) return "nothing found" + in_areas;
  std::array<std::size_t, kFindingKinds> counts{};
  // The kind serves as the index, so each FindingKind value must lie below kFindingKinds, or this
  // writes outside the array.
  for (const Finding& finding : findings) ++counts[static_cast<std::size_t>(finding.kind)];
  std::string text = std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings") + in_areas + ":";
  // A blank follows the colon before the first count; later counts get a comma. Kinds come in the
  // order of their enum values, not in the order found.
  const char* separator = " ";
  for (std::size_t kind = 0; kind < kFindingKinds; ++kind) {
    if (counts[kind] == 0) continue;
    text += separator + std::to_string(counts[kind]) + " " + std::string(FindingKindName(static_cast<FindingKind>(kind)));
    separator = ", ";
  }
  return text;
}

}  // namespace quaylot
