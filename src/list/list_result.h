// SPDX-License-Identifier: MIT
// What a load or a save of a list file came to. The list layer only reports it; the
// caller tells the operator (the notice on the prompt rows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quaylot {

struct ListResult {
  // kRescued: the list file was changed elsewhere too, on the same lines; it stays as
  // the other program left it and ours went whole to the rescue file `rescue_path`.
  // kNotRescued: the same, but the rescue file could not be written (`cause`).
  enum class Failure : std::uint8_t {
    kNone, kNotOpened, kNotCreated, kTooLong, kNotRead, kNotSaved, kRescued, kNotRescued
  };

  Failure failure = Failure::kNone;
  std::int16_t status = dos::kOk;  // the DOS result code of the failure
  std::string cause;               // the operator's words for it ("disk full")
  std::string rescue_path = {};    // where the list went instead, for kRescued

  bool ok() const { return failure == Failure::kNone; }
  // The notice that tells the operator ("ABORTING! ...."); empty when it worked.
  std::string Notice() const;
};

// A failed load or save of the list file of `dir`, with its DOS result code. A path not
// found on an unmapped drive names the drive and the variable that maps it.
ListResult ListFailure(ListResult::Failure failure, std::int16_t status, std::string_view dir = {});

// The operator's words for a DOS result code, as a notice names it ("disk full").
std::string DosReasonText(std::int16_t status);

}  // namespace quaylot
