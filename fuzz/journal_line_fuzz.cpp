// SPDX-License-Identifier: MIT
// The journal reader on any text: a journal is read back, and a crash, a hand edit or
// another program may leave anything in it. Every line decodes to a record or to
// nothing; a record written again reads back the same; the journal's states and its cut
// never fail.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/journal_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto line = quaylot::DecodeJournalLine(text); line && line->act) {
    const std::string again = quaylot::EncodeAct(*line->act);
    const auto back = quaylot::DecodeJournalLine(again);
    if (!back || !back->act || quaylot::EncodeAct(*back->act) != again) std::abort();
  }
  const auto entries = quaylot::ReadJournal(text);
  for (const auto* entry : quaylot::UndoableActs(entries)) {
    if (entry->failed || entry->undone) std::abort();
    (void)quaylot::ActSummary(entry->act);
  }
  if (const auto cut = quaylot::CutJournal(text, 2)) {
    if (quaylot::ReadJournal(*cut).size() > 2) std::abort();
  }
  return 0;
}
