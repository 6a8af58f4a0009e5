// SPDX-License-Identifier: MIT
// The journal's file: $XDG_STATE_HOME/quaylot/journal (else ~/.local/state/quaylot/),
// private to the user (0600, in a 0700 directory). Every Quaylot of the user appends to
// it with O_APPEND under an flock of the file, so lines of two writers never mix; a cut
// replaces it under the same lock, and a writer that finds its name moved to a new file
// meanwhile opens the new one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quaylot {

// The journal's path; empty when no state directory is known. QUAYLOT_JOURNAL, when
// set to an absolute path, names another file (a test's, or a shared one).
std::string JournalPath();

// Appends `lines` (each ending in "\n") in one write; with `sync`, flushed to the disk
// before it returns, so that a crash after it cannot lose them. The DOS code.
std::int16_t AppendJournal(std::string_view lines, bool sync);

// The whole journal (empty when there is none yet). The DOS code.
std::int16_t ReadJournalText(std::string& text);

// Replaces the journal by `cut(text)` under its lock, when that gives a text (written
// aside, flushed and renamed into place). A journal smaller than `least_bytes` is not
// read at all: too small to need a cut. The DOS code.
std::int16_t CutJournalFile(const std::function<std::optional<std::string>(std::string_view)>& cut,
                            std::int64_t least_bytes = 0);

// Who and where, as an act names them: the user's login name (else the uid), the host
// name, and an id no other act of any Quaylot has (host, process, moment, count).
std::string JournalUser();
std::string JournalHost();
std::string NewActId();
// `ns` since the epoch as UTC "2027-01-03T04:12:43Z".
std::string UtcTimeText(std::int64_t ns);

}  // namespace quaylot
