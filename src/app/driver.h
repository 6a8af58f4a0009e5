// SPDX-License-Identifier: MIT
// The program's main routine: the menu state machine, its keys and the exit banner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/program.h"

namespace quaylot {

// Runs the program on its console until the operator quits; returns the exit code
// (0, or 1 after a configuration error).
int RunQuaylot(Program& program);

// C on the directory menu: Clean (CleanSaleDir); a Clean that ran has released the
// directory list, which QLT.DAT gives again (a fatal error there ends the program),
// and the menu is drawn anew as it then reads.
void CleanFromDirectoryMenu(Program& program);

// The eight lines of the exit banner.
std::vector<std::string> ExitBannerLines();

// What a hang-up or termination does before the program ends: a changed list is
// saved, as leaving the directory would.
void SaveOnHangup(Program& program);

// What the operator must still be told when the screen has ended: the rescue file of
// each list that this run could not save where it belongs, and each list whose changes
// were lost, one line each.
std::vector<std::string> RescueNotes(const Program& program);

}  // namespace quaylot
