// SPDX-License-Identifier: MIT
// Copying one file to another path, keeping its date and time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

// Called during long copies with the bytes copied so far and the source's size; false
// gives the copy up (as a failed one: nothing under the destination's name).
using CopyProgress = std::function<bool(std::int64_t copied, std::int64_t total)>;

// CopyOk := true only after a complete copy, which `made` then names (for a check that
// the destination still holds it); `read` names the source file and the bytes copied
// (for a check that the source name still holds what was copied).
void CopyFile(Program& program, const FilePath& source_path, const FilePath& destination_path,
              const CopyProgress& progress = {}, FileIdentity* made = nullptr, FileIdentity* read = nullptr);

}  // namespace quaylot
