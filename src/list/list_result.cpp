// SPDX-License-Identifier: MIT
#include "list/list_result.h"

#include <optional>

namespace quaylot {

// Puts the outcome of a list load or save into words for the operator. ListFailure fixes the cause
// when the failure is reported, taking it from DosReasonText unless an unmapped drive explains it
// better; Notice later sets that stored cause into the sentence for its failure kind.
std::string DosReasonText(std::int16_t status) {
  switch (status) {
    case dos::kFileNotFound: return "file not found";
    case dos::kPathNotFound: return "path not found";
    case dos::kTooManyOpenFiles: return "too many open files";
    case dos::kAccessDenied: return "access denied";
    case dos::kReadOnlyFileSystem: return "read-only file system";
    case dos::kWriteFault: return "write fault";
    case dos::kReadFault: return "read fault";
    case dos::kDiskFull: return "disk full";
    case dos::kFileTooLarge: return "file too large";
    case dos::kInvalidName: return "invalid name";
    case dos::kLockViolation: return "locked by another program";
    case dos::kDanglingLink: return "a link to nothing";
    case dos::kForeignLink: return "an unsafe link";
    // A code without a case still reaches the operator, as its number.
    default: return "error " + std::to_string(status);
  }
}

ListResult ListFailure(ListResult::Failure failure, std::int16_t status, std::string_view dir) {
  if (status == dos::kPathNotFound) {
    if (const std::optional<char> drive = UnmappedDrive(dir)) {
      // The leading std::string makes each + append; a bare literal plus a char would be pointer
      // arithmetic. Drive D gives "drive D: is not mapped (set QUAYLOT_DRIVE_D)".
      return ListResult{failure, status,
                        std::string("drive ") + *drive + ": is not mapped (set QUAYLOT_DRIVE_" + *drive + ")"};
    }
  }
  return ListResult{failure, status, DosReasonText(status)};
}

std::string ListResult::Notice() const {
  switch (failure) {
    case Failure::kNone: return "";
    case Failure::kNotOpened: return "ABORTING! List not loaded: " + cause + "....";
    case Failure::kNotCreated: return "ABORTING! Cannot create the list file: " + cause + "....";
    case Failure::kTooLong: return "ABORTING! The list file has more than 512 lines; not loaded....";
    case Failure::kNotRead: return "ABORTING! The list file cannot be read: " + cause + "....";
    case Failure::kNotSaved: return "ABORTING! List file not saved: " + cause + "....";
    // Ends at the colon: the path stays in rescue_path for the caller to show. SaveList returns
    // this with status kOk, so test failure, not status.
    case Failure::kRescued: return "ABORTING! The list file was changed elsewhere too; yours went to:";
    case Failure::kNotRescued: return "ABORTING! List changed elsewhere too; no rescue file: " + cause + "....";
  }
  return "";
}

}  // namespace quaylot
