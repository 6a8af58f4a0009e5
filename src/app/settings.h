// SPDX-License-Identifier: MIT
// The configuration file QLT.DAT and the directory list built from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/program.h"

namespace quaylot {

// Reads the configuration into Settings and stores the directory list, ACTIVE
// directories then the SALE directory, as lines 1 to ListView.LineCount of a fresh line
// store. The file is program.ConfigFile; when that is empty, the first of QLT.DAT in
// the current directory, in the directory named by QUAYLOT, and in
// $XDG_CONFIG_HOME/quaylot (default ~/.config/quaylot), which then becomes
// program.ConfigFile for the rest of the run. On a configuration error it shows the
// message, names the file and line in program.FatalDetail and ends the run
// (program.Fatal).
void ReadSettings(Program& program);

// The first reading, before the screen opens: ReadSettings, and a warning for each
// directory line that will not open as written (a blank in its text, a drive that is
// not mapped, a directory that does not exist), naming the file and line.
std::vector<std::string> ReadSettingsAtStart(Program& program);

// Clears the screen, shows the message on row 12 and ends the run with exit code 1;
// `detail` is printed under the message once the screen has ended.
void ShowFatalError(Program& program, std::string_view message, std::string_view detail = "");

}  // namespace quaylot
