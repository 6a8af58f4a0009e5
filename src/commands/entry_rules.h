// SPDX-License-Identifier: MIT
// What the file commands share about the current entry: whether it stands for a file,
// and the placeholder a removed entry leaves. (The name an entry gives is NameField, with
// the list file format.)
#pragma once

#include <string_view>

#include "state/program.h"

namespace quaylot::file_commands {


// Whether the current line stands for no present file (NoFile 1).
bool CurrentHasNoFile(const Program& program);
// The current line becomes the removed-entry placeholder with `marker` as its size text.
void MarkCurrentRemoved(Program& program, std::string_view marker);

}  // namespace quaylot::file_commands
