// SPDX-License-Identifier: MIT
// How Erase and Clean take a file away: into the trash with TRASH in QLT.DAT, else
// deleted. The journal names where it goes before it goes, so the trash's name is
// reserved first.
#pragma once

#include <string>

#include "board/journal_record.h"
#include "platform/files.h"
#include "platform/trash_can.h"
#include "state/program.h"

namespace quaylot {

class FileDisposal {
 public:
  // Looks the file up and, with a trash, reserves its place there. False with `reason`
  // when the file cannot go into the trash (no trash on its file system: never a copy).
  bool Prepare(Program& program, const FilePath& file, std::string& reason);
  // The file's journal record (valid after Prepare).
  const JournalFile& record() const { return record_; }
  // Trashes or deletes the file: the DOS code.
  std::int16_t Make(Program& program);
  // Gives a reserved trash place up (the act was not made).
  void Cancel();

 private:
  FilePath file_;
  JournalFile record_;
  TrashedFile trashed_;
  bool trash_ = false;
};

}  // namespace quaylot
