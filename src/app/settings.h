// The configuration file QLT.DAT and the directory list built from it.
#pragma once

#include <string_view>

#include "state/program.h"

namespace quaylot {

// Reads QLT.DAT (the current directory first, then the directory named by QUAYLOT)
// into Settings and stores the directory list, ACTIVE directories then the SALE
// directory, as lines 1 to ListView.LineCount of a fresh line store. On a
// configuration error it shows the message and ends the run (program.Fatal).
void ReadSettings(Program& program);

// Clears the screen, shows the message on row 12 and ends the run with exit code 1.
void ShowFatalError(Program& program, std::string_view message);

}  // namespace quaylot
