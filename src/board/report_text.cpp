// SPDX-License-Identifier: MIT
#include "board/report_text.h"

#include <array>
#include <cstdio>

#include "platform/cp437.h"
#include "text/text.h"

namespace quaylot {
namespace {

// The length of a valid UTF-8 sequence at `at`, else 0. A C1 control (U+0080 to
// U+009F; U+009B is CSI to xterm) counts as no text.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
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

std::string JsonString(std::string_view bytes) { return "\"" + Convert(bytes, Escape::kJson) + "\""; }

std::string PlainFindingLine(const Finding& finding) {
  return OutsideText(finding.area) + ": " + std::string(FindingKindName(finding.kind)) + ": " +
         OutsideText(finding.name) + ": " + OutsideText(finding.detail);
}

std::string JsonFindingLine(const Finding& finding) {
  return "{\"area\":" + JsonString(finding.area) + ",\"kind\":" + JsonString(FindingKindName(finding.kind)) +
         ",\"name\":" + JsonString(finding.name) + ",\"detail\":" + JsonString(finding.detail) + "}";
}

std::string FindingSummary(const std::vector<Finding>& findings, std::size_t areas) {
  const std::string in_areas = " in " + std::to_string(areas) + (areas == 1 ? " area" : " areas");
  if (findings.empty()) return "nothing found" + in_areas;
  std::array<std::size_t, kFindingKinds> counts{};
  for (const Finding& finding : findings) ++counts[static_cast<std::size_t>(finding.kind)];
  std::string text = std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings") + in_areas + ":";
  const char* separator = " ";
  for (std::size_t kind = 0; kind < kFindingKinds; ++kind) {
    if (counts[kind] == 0) continue;
    text += separator + std::to_string(counts[kind]) + " " + std::string(FindingKindName(static_cast<FindingKind>(kind)));
    separator = ", ";
  }
  return text;
}

}  // namespace quaylot
