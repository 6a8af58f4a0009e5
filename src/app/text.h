// Text helpers shared by quaylot and irx2qlt.
#pragma once

#include <string>
#include <string_view>

namespace quaylot {

// Letters a to z become A to Z; every other byte stays.
std::string UpperCase(std::string_view text);
// Removes one trailing separator, "\" or "/".
std::string StripTrailingBackslash(std::string_view text);
// Removes trailing blanks (code 32 only).
std::string TrimTrailingBlanks(std::string_view text);
// Appends blanks until the text is `width` long; a longer text stays as it is.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace quaylot
