// SPDX-License-Identifier: MIT
// N on the file menu: a line for every file of the directory that the list does not
// name, with the description inside its archive; and the word on opening that such
// files are there.
#pragma once

#include <string>

#include "board/new_uploads.h"
#include "state/program.h"

namespace quaylot {

// Adds the lines (in memory, ListChanged set), redraws the file screen and says on the
// prompt rows how many were added, how many had a description, how many duplicate a
// file in another area and how many did not fit, and how many archives wait for the
// archive reader when it could not be loaded; the message stays until the next key.
void AddUploads(Program& program, const ArchiveLibrary& archives = InstalledArchiveLibrary());

// On opening a directory: "3 files here are not in the list: N adds them" on the
// prompt rows until the next key, when there are any.
void ShowUnlistedHint(Program& program);

// The two rows of N's message.
std::string UploadSummary(const UploadReport& report);
std::string UploadSummaryDetails(const UploadReport& report);

}  // namespace quaylot
