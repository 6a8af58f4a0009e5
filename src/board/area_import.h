// SPDX-License-Identifier: MIT
// New uploads added to an area's list without the screen: the list is loaded as the
// file menu loads it, the new lines made as N makes them, and appended to the file under
// its lock as Sell appends to a target list, so the lines already there stay as they are.
#pragma once

#include <string>
#include <vector>

#include "board/new_uploads.h"
#include "state/program.h"

namespace quaylot {

struct AreaImport {
  bool ok = false;
  std::string error;  // why the area was not done
  UploadReport report;
  std::vector<std::string> new_lines;  // as they went (or would go) into the list
};

// `dry_run` reads the list without creating a missing one and writes nothing.
// Descriptions are read with `archives`, or not at all with kNamesOnly.
AreaImport ImportArea(Program& program, const std::string& dir, bool dry_run,
                      const ArchiveLibrary& archives = InstalledArchiveLibrary(),
                      Descriptions descriptions = Descriptions::kFromArchives);

}  // namespace quaylot
