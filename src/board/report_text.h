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
// The version of the JSON findings' members, in every object: a reader can tell a
// change of their meaning.
inline constexpr int kFindingSchema = 1;
// One JSON object: "schema", "area", "kind", "name", then a member for each fact the
// finding has, and "detail" (the words of the plain report). A name that is not valid
// UTF-8 (or holds a C1 control) gets, beside its text, "<member>_bytes": its bytes in
// hexadecimal.
std::string JsonFindingLine(const Finding& finding);
// Whether OutsideText shows these bytes as they are (control bytes aside, which JSON
// escapes without loss).
bool ShownAsItIs(std::string_view bytes);
std::string HexBytes(std::string_view bytes);
// A local time in ISO 8601, with its offset from UTC: "2024-03-05T14:22:10+01:00".
std::string Iso8601(const FileTime& time);
// The count of each kind found, after the findings: "3 findings in 5 areas: 1 missing, 2 unlisted".
std::string FindingSummary(const std::vector<Finding>& findings, std::size_t areas);

}  // namespace quaylot
