// SPDX-License-Identifier: MIT
// Undoing an act of the journal, for U on the file menu and for quaylot undo: its list
// lines come back through the list's locks and merge, as any save writes (so what other
// writers wrote meanwhile stays, and a clash goes to a rescue file); its files come back
// from where the act left them, by the same safe moves, and only while each is still
// there with the size and time the act left it. Nothing is changed unless every file can
// come back and every list still holds the act's lines. The undo is journalled itself:
// once done, the act counts as undone.
#pragma once

#include <string>
#include <vector>

#include "board/journal_record.h"
#include "state/program.h"

namespace quaylot {

struct UndoOutcome {
  bool undone = false;
  std::string reason;              // why not, in a few words
  std::vector<std::string> notes;  // what could not come back although the rest did
  std::string rescue_path;         // a list went here instead (a clash)
};

// The journal as it stands, its acts oldest first; a journal that cannot be read gives
// none, with `status` its DOS code.
std::vector<JournalEntry> LoadJournal(std::int16_t& status);

// Undoes `entry`'s act; with `dry_run`, only says whether it could. Lists are written
// from the disk: a caller with a list open saves it first and loads it again after.
UndoOutcome UndoAct(Program& program, const JournalEntry& entry, bool dry_run);

}  // namespace quaylot
