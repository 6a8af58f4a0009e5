// SPDX-License-Identifier: MIT
// Rescue files: a list that could not be written where it belongs goes here whole, so
// that nothing the operator typed is lost. They live in the user's state directory,
// $XDG_STATE_HOME/quaylot/ (else ~/.local/state/quaylot/), one file per rescue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaylot {

// The directory rescue files go to (not made here); empty when neither XDG_STATE_HOME
// nor a home directory is known.
std::string RescueDirectory();

// Writes `content` to a new file in the rescue directory (made when missing, private
// to the user), named after `label` (a list's path, made safe for a file name) and the
// local time; flushed to the disk. 0 with `written` its full path, or the DOS code of
// the failure.
std::int16_t WriteRescueFile(std::string_view label, std::string_view content, std::string& written);

// Removes a rescue file that WriteRescueFile wrote and that is no longer needed (the
// list it holds is still in memory); a path outside the rescue directory is left alone.
void RemoveRescueFile(const std::string& written);

}  // namespace quaylot
