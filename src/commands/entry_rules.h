// SPDX-License-Identifier: MIT
// What the file commands share about the current entry: whether it stands for a file,
// and the placeholder a removed entry leaves. (The name an entry gives is NameField, with
// the list file format.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/program.h"

namespace quaylot::file_commands {


// Whether the current line stands for no present file (NoFile 1).
bool CurrentHasNoFile(const Program& program);
// Why the current line stands for no file (NoFile 1), in words for the command line;
// nullopt for a present file's entry.
std::optional<std::string> NoFileRefusal(const Program& program);
// With MULTILINE, how many continuation lines follow line `n` (the lines an entry takes
// along when it is sold, hurled, erased or moved); 0 without it.
std::int16_t CarriedLines(const Program& program, std::int16_t n);
// The current line, and the `carried` lines below it, become the removed-entry
// placeholder with `marker` as its size text: the window keeps its lines, and the saver
// drops them.
void MarkCurrentRemoved(Program& program, std::string_view marker, std::int16_t carried = 0);

}  // namespace quaylot::file_commands
