// SPDX-License-Identifier: MIT
// The Find matching rule over a whole list file held in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace quaylot {

// A line matches when its first 127 characters, letters a to z taken as A to Z, hold
// `upper_text`, and it does not begin with a blank. Lines end at CR LF, a lone CR or a
// lone LF; a Ctrl-Z ends the data. Gives the number of the first matching line (the
// first line being 1), or 0 when no line matches or the text is empty.
std::size_t FirstMatchingLine(std::string_view data, std::string_view upper_text);

// The same rule for one line as it stands.
bool LineMatches(std::string_view line, std::string_view upper_text);

}  // namespace quaylot
