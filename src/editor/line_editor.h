// The one-line editor of every prompt and of Alter.
#pragma once

#include <string>
#include <string_view>

#include "state/program.h"

namespace quaylot {

inline constexpr int kPromptMode = 1;
inline constexpr int kTextEditMode = 2;

// Edits one field at (Column, Row) of the current window and returns the result
// (at most MaxLength characters).
std::string EditLine(Program& program, std::string_view InitialText, int Column, int Row, int MaxLength,
                     int Mode);

}  // namespace quaylot
