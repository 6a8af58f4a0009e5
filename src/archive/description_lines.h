// SPDX-License-Identifier: MIT
// An uploader's description (FILE_ID.DIZ, DESC.SDI) made into lines a list can hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quaylot {

inline constexpr std::size_t kMaxDescriptionLines = 10;

// The text up to a Ctrl-Z, split at CR LF, CR or LF, each line cleaned: colour codes
// of the list format kept whole, a tab turned into blanks up to the next multiple of
// eight, terminal escape sequences (Esc [ ... and Esc with one byte) dropped whole,
// every other control byte and DEL dropped, code page 437 bytes kept, trailing blanks
// trimmed. Empty lines before the first and after the last text go; at most 10 lines
// stay.
std::vector<std::string> DescriptionLines(std::string_view text);

}  // namespace quaylot
