// SPDX-License-Identifier: MIT
#include "board/dos_names.h"

#include <array>

#include "text/text.h"

namespace quaylot {
namespace {

constexpr std::size_t kBaseRoom = 8;
constexpr std::size_t kExtensionRoom = 3;

// Letters, digits, the punctuation DOS takes in a name, and bytes from 128 up.
bool IsNameByte(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The dot is not in this set, so the caller has to let it through itself.
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// DOS gives these names to devices, whatever extension follows them.
bool IsDeviceName(std::string_view base) {
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONFIG$"};
  const std::string upper = UpperCase(base);
  for (std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  // The length test comes first and makes upper[3] valid. COM1 to COM9 and LPT1 to LPT9 match;
  // COM, COM0 and COM10 do not.
  return upper.size() == 4 && (upper.substr(0, 3) == "COM" || upper.substr(0, 3) == "LPT") && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

// Returns the first problem met, or an empty text when there is none. ARCHIVE.TAR.GZ splits at its
// first dot into ARCHIVE and TAR.GZ, and is reported for the second dot before the extension's
// length is looked at.
std::string DosNameProblem(std::string_view name) {
  const std::size_t dot = name.find('.');
  // Without a dot, find gives npos and the whole name becomes the base.
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty()) return "not an 8.3 name: nothing before the dot";
  if (extension.find('.') != std::string_view::npos) return "not an 8.3 name: more than one dot";
  if (base.size() > kBaseRoom) return "not an 8.3 name: more than 8 characters before the dot";
  if (extension.size() > kExtensionRoom) return "not an 8.3 name: more than 3 characters after the dot";
  if (dot != std::string_view::npos && extension.empty()) return "not an 8.3 name: nothing after the dot";
  for (char c : name) {
    if (c != '.' && !IsNameByte(static_cast<unsigned char>(c))) {
      return c == ' ' ? "not an 8.3 name: it holds a blank" : "not an 8.3 name: it holds a character DOS refuses";
    }
  }
  // Only the base is tested, so nul.txt is a device name too. ReadArea recognises this answer by
  // its opening words.
  if (IsDeviceName(base)) return "a DOS device name";
  return "";
}

}  // namespace quaylot
