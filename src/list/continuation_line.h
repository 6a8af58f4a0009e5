// SPDX-License-Identifier: MIT
// The one definition of a continuation line: the line below an entry that goes on
// describing it. Sort keeps an entry in place above one; N and import write further
// description lines in the style of the list's first.
#pragma once

#include <cstddef>
#include <string_view>

namespace quaylot {

// A line that holds more than blanks and whose first character after any colour codes
// is a blank, a tab, "|" or "+". Each of these (and a colour code) is a non-file mark,
// so such a line is never a file entry. A line of blanks, as the loader pads an empty
// one, separates groups and describes nothing.
bool IsContinuationLine(std::string_view line);

// Where the text of a line begins after the colour codes at its start.
std::size_t AfterLeadingColourCodes(std::string_view line);

}  // namespace quaylot
