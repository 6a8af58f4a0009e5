// SPDX-License-Identifier: MIT
#include "list/addable_name.h"

#include <array>

#include "list/list_file.h"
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

// Bytes that no listable name holds: blanks and control bytes, and what would make the
// name reach outside its directory (IsPlainEntryName). One look a byte: a load asks
// this of every name in the directory.
constexpr std::array<bool, 256> MakeRefusedBytes() {
  std::array<bool, 256> refused{};
  for (int b = 0; b <= 32; ++b) refused[static_cast<std::size_t>(b)] = true;
  for (const int b : {127, int{'\\'}, int{'/'}, int{'*'}, int{'?'}}) refused[static_cast<std::size_t>(b)] = true;
  return refused;
}
constexpr std::array<bool, 256> kRefusedBytes = MakeRefusedBytes();

bool IsListableName(std::string_view name) {
  if (name.empty() || name.size() > kNameFieldWidth || IsNonFileMark(static_cast<std::uint8_t>(name.front()))) return false;
  for (char c : name) {
    if (kRefusedBytes[static_cast<unsigned char>(c)]) return false;
  }
  return name != "." && name != "..";
}

bool IsAddableName(const Program& program, std::string_view name) {
  return IsListableName(name) && !EqualsIgnoringCase(name, program.Settings.ListFileName.str()) &&
         !IsDescriptionFileName(name);
}

}  // namespace quaylot
