// IRX run codes: byte 25, the character, the count; a line holds at most 255 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quaylot {

inline constexpr char kRunCodeLeadIn = 25;
inline constexpr std::size_t kMaxLineLength = 255;
// The longest line that Quaylot's line store holds whole.
inline constexpr std::size_t kQuaylotLineLength = 127;

// Expands every run code of `line` into `expanded` (replacing its contents), left to right.
// The line is never longer than 255 characters: an expansion that makes it longer cuts its
// end, which can cut a later code short. A lead-in among the last two bytes has no character
// and count and stays as it is; the bytes of an inserted run are never read as codes.
void ExpandRunCodes(std::string_view line, std::string& expanded);

}  // namespace quaylot
