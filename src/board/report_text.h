// SPDX-License-Identifier: MIT
// Texts from the board (names on disk, list names, CP437 list text) made fit for a
// terminal, a mail or a JSON reader.
#pragma once

#include <string>
#include <string_view>

#include "board/board_check.h"

namespace quaylot {

// UTF-8 for printing: a valid UTF-8 sequence (a name a Linux tool wrote) stays, any
// other byte from 128 up is taken as code page 437 and shown as its glyph, and control
// bytes are shown as \xNN, so that no escape sequence reaches the terminal.
std::string OutsideText(std::string_view bytes);
// The same, as a JSON string with its quotes.
std::string JsonString(std::string_view bytes);

// "AREA: kind: NAME: detail".
std::string PlainFindingLine(const Finding& finding);
// {"area":...,"kind":...,"name":...,"detail":...}
std::string JsonFindingLine(const Finding& finding);
// The count of each kind found, after the findings: "3 findings in 5 areas: 1 missing, 2 unlisted".
std::string FindingSummary(const std::vector<Finding>& findings, std::size_t areas);

}  // namespace quaylot
