// SPDX-License-Identifier: MIT
// The picture of the directory screen's title box: QUAYLOT in outlined block letters
// inside a band, 18 rows of 37 characters drawn with single box lines.
#pragma once

#include <string>

namespace quaylot {

inline constexpr int kTitleArtRows = 18;
inline constexpr int kTitleArtColumns = 37;

// The 666 bytes, row after row.
const std::string& TitleArt();

}  // namespace quaylot
