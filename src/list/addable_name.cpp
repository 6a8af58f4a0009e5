// SPDX-License-Identifier: MIT
#include "list/addable_name.h"

#include "list/list_file.h"
#include "platform/files.h"
#include "text/text.h"

namespace quaylot {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsDescriptionFileName(std::string_view name) { return EqualsIgnoringCase(name, kDescriptionFileName); }

bool IsListableName(std::string_view name) {
  if (name.empty() || name.size() > kNameFieldWidth || IsNonFileMark(static_cast<std::uint8_t>(name.front()))) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127) return false;
  }
  return IsPlainEntryName(name);
}

bool IsAddableName(const Program& program, std::string_view name) {
  return IsListableName(name) && !EqualsIgnoringCase(name, program.Settings.ListFileName.str()) &&
         !IsDescriptionFileName(name);
}

}  // namespace quaylot
