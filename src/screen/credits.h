// SPDX-License-Identifier: MIT
// Credit lines shown in the title box (36 characters) and the exit banner (32).
#pragma once

namespace quaylot {

inline constexpr const char* kTitleCreditAuthor = "   Written by the Quaylot team      ";
inline constexpr const char* kTitleCreditMaker = "   Made for sysops of file boards   ";
inline constexpr const char* kBannerCreditAuthor = "  Written by the Quaylot team   ";
inline constexpr const char* kBannerCreditMaker = " Made for sysops of file boards ";
inline constexpr const char* kBannerCreditSwap = "  Quaylot's own swap layer, too ";

}  // namespace quaylot
