// SPDX-License-Identifier: MIT
#include "commands/file_disposal.h"

#include "board/act_journal.h"
#include "list/list_result.h"

namespace quaylot {

// Removes a file in two steps: Prepare picks the route and fills the journal record, and Make then
// follows that route. The caller writes the journal between them, so Prepare must succeed first.
bool FileDisposal::Prepare(Program& program, const FilePath& file, std::string& reason) {
  file_ = file;
  record_ = JournalFile{};
  record_.from = file.Text();
  record_.how = JournalFile::How::kDelete;
  NoteFileState(program, file, record_);
  trash_ = program.Settings.TrashDays > 0;
  if (!trash_) return true;
  const std::int16_t status = ReserveTrash(program.files, file, trashed_);
  if (status == dos::kNotSameDevice) {
    reason = "no trash on its file system (a trash is never a copy)";
    return false;
  }
  if (status != dos::kOk) {
    reason = "the trash refused it: " + DosReasonText(status);
    return false;
  }
  // The record changes from delete to trash only once the reservation has supplied both paths.
  record_.how = JournalFile::How::kTrash;
  record_.to = trashed_.file;
  record_.info = trashed_.info;
  return true;
}

std::int16_t FileDisposal::Make(Program& program) {
  if (!trash_) return DeleteFile(program.files, file_);
  const std::int16_t status = FinishTrash(trashed_);
  if (status != dos::kOk) Cancel();
  return status;
}

void FileDisposal::Cancel() {
  if (trash_) CancelTrash(trashed_);
  // Cleared so that a second Cancel does not give up the same reservation again.
  trash_ = false;
}

}  // namespace quaylot
