// SPDX-License-Identifier: MIT
#include "writer_ledger.h"

#include <algorithm>

#include "writer_token.h"

namespace quaylot::testing {
namespace {

// Keeps a running account of each token the second writer puts on the board and compares it with
// the lines actually found there. Written opens a token's tally, the two ByStorm methods adjust
// it, and Check works out from it how many lines may exist, closing tokens that are gone or at
// fault. A token has a tally in live_ exactly while its state is kLive, so code that ends one must
// change both. Touches that arrive before the log line wait in early_ until Written merges them.
constexpr std::size_t kRecentWrites = 40;

}  // namespace

void WriterLedger::Written(const WriterRecord& record) {
  // A config record carries no token to follow, so it is counted and opens no tally.
  if (record.kind == "config") {
    ++area_changes_;
    return;
  }
  // Grows with 1024 spare slots so that rising serials don't resize at each write: serial 7 in an
  // empty ledger makes 1031 slots, the new ones kUnknown.
  if (record.serial >= state_.size()) state_.resize(record.serial + 1024, kUnknown);
  state_[record.serial] = kLive;
  Tally tally;
  // An early tally holds just the storm's counts and the cleaned mark; the fields set below come
  // from the record and leave those alone.
  if (const auto early = early_.find(record.serial); early != early_.end()) {
    tally = early->second;
    early_.erase(early);
  }
  tally.kind = record.kind;
  tally.dir = record.dir;
  tally.entry = record.entry;
  tally.seen = record.seen;
  tally.file = record.file;
  tally.size = record.size;
  live_[record.serial] = tally;
  std::deque<WriterRecord>& recent = recent_[record.dir];
  recent.push_back(record);
  if (recent.size() > kRecentWrites) recent.pop_front();
  ++kinds_[record.kind].written;
}

void WriterLedger::RemovedByStorm(unsigned serial, int count, bool by_clean) {
  // A retired token is closed, so late touches are dropped rather than left behind in early_.
  if (serial < state_.size() && state_[serial] == kRetired) return;
  Tally& tally = Live(serial) ? live_[serial] : early_[serial];
  tally.removed += count;
  // Once a Clean has taken a line the mark stays, and Check then books the token under cleaned
  // instead of removed.
  tally.cleaned = tally.cleaned || by_clean;
}

void WriterLedger::AddedByStorm(unsigned serial, int count) {
  if (serial < state_.size() && state_[serial] == kRetired) return;
  (Live(serial) ? live_[serial] : early_[serial]).added += count;
  moved_ += count;
}

std::string WriterLedger::Describe(unsigned serial, const Tally& tally, int found, const ListFiles& files) const {
  std::string seen;
  if (tally.seen == "unlinked") seen = "; the file it went into had no name any more when written";
  if (tally.seen == "renamed") seen = "; a new file was renamed over the list around the write";
  const auto list = files.find(tally.dir);
  return WriterToken(serial) + " (" + tally.kind + ", " + (tally.entry ? "entry" : "text") + " in " + tally.dir +
         seen + "; written into file " + tally.file + ", " + std::to_string(tally.size) +
         " bytes long after it; the list is file " + (list != files.end() ? list->second : "none") +
         " now): in " + std::to_string(found) + " list line(s); the storm removed " + std::to_string(tally.removed) +
         " and moved or copied " + std::to_string(tally.added) + After(serial, tally.dir);
}

std::string WriterLedger::After(unsigned serial, const std::string& dir) const {
  const auto recent = recent_.find(dir);
  if (recent == recent_.end()) return "";
  std::string text;
  for (const WriterRecord& record : recent->second) {
    // Relies on serials rising in the order of writing. Just the latest kRecentWrites records of a
    // list are kept, so for an old token the first of its later writes may be missing.
    if (record.serial <= serial) continue;
    text += "\n    then " + record.kind + " " + WriterToken(record.serial) + " (" + record.seen + ") into file " +
            record.file + ", " + std::to_string(record.size) + " bytes long after it";
  }
  return text.empty() ? "" : "; the writer's later writes to " + dir + ":" + text;
}

std::vector<std::string> WriterLedger::Check(const BoardTokens& lists, const ListFiles& files) {
  // Collected here and erased after the loop, since erasing from live_ while walking it would
  // invalidate the iterator in use.
  std::vector<std::string> faults;
  // Tokens settled: gone by the storm's act, or reported (once) as a fault.
  std::vector<unsigned> settled, reported;
  for (const auto& [serial, tally] : live_) {
    int found = 0, home = 0;
    for (const auto& [dir, counts] : lists) {
      const auto it = counts.find(serial);
      if (it == counts.end()) continue;
      found += it->second;
      if (dir == tally.dir) home += it->second;
    }
    // The upper bound ignores removals, because a removed line may still stand if the save went
    // elsewhere. Sold once (one added, one removed) allows 1 to 2 lines; copied once allows
    // exactly 2; removed once allows 0 to 1.
    const int least = std::max(0, 1 + tally.added - tally.removed), most = 1 + tally.added;
    const bool touched = tally.added > 0 || tally.removed > 0;
    KindCounts& kind = kinds_[tally.kind];
    // A token the storm never touched must also be in its own list; a touched one may stand
    // anywhere as long as the count fits.
    if (least <= found && found <= most && (touched || home == 1)) {
      // Reached with zero lines only if removals outnumber additions, so the token is gone for
      // good. One still on the board stays live for the next Check.
      if (found == 0) {
        ++(tally.cleaned ? kind.cleaned : kind.removed);
        settled.push_back(serial);
      }
      continue;
    }
    if (found < least) {
      faults.push_back("lost " + Describe(serial, tally, found, files));
      ++kind.lost;
      if (tally.seen != "-") ++kind.lost_to_rename;
    } else if (found > most) {
      faults.push_back("doubled " + Describe(serial, tally, found, files));
      ++kind.doubled;
    } else {
      // The count fits here, but an untouched token sits in some other list; it is booked as lost
      // from its own.
      faults.push_back("left its list " + Describe(serial, tally, found, files));
      ++kind.lost;
    }
    reported.push_back(serial);
  }
  for (unsigned serial : settled) {
    live_.erase(serial);
    state_[serial] = kRetired;
  }
  for (unsigned serial : reported) {
    live_.erase(serial);
    state_[serial] = kReported;
  }
  // Nothing brings back a line once it is gone, and every token on the board is one the
  // writer logged (it logs each write before it stops for a check).
  for (const auto& [dir, counts] : lists) {
    for (const auto& [serial, lines] : counts) {
      // Live tokens were judged above. What remains is retired, reported or unknown, and marking
      // it kReported keeps later checks from repeating the fault.
      if (Live(serial) || lines == 0) continue;
      if (serial >= state_.size()) state_.resize(serial + 1024, kUnknown);
      if (state_[serial] == kReported) continue;
      faults.push_back((state_[serial] == kRetired ? "came back " : "never logged ") + WriterToken(serial) + " in " +
                       dir);
      state_[serial] = kReported;
    }
  }
  return faults;
}

void WriterLedger::Retire(unsigned serial) {
  if (!Live(serial)) return;
  live_.erase(serial);
  // From here on, a line with this token makes Check report that it came back.
  state_[serial] = kRetired;
  ++retired_;
}

std::string WriterLedger::Report() const {
  KindCounts all;
  std::string text;
  // The rows are built while the totals add up, because the totals are printed ahead of them.
  for (const auto& [kind, counts] : kinds_) {
    text += "  " + kind + ": " + counts.Text() + "\n";
    all.written += counts.written;
    all.removed += counts.removed;
    all.cleaned += counts.cleaned;
    all.lost += counts.lost;
    all.lost_to_rename += counts.lost_to_rename;
    all.doubled += counts.doubled;
  }
  return "second writer: " + all.Text() + "; " + std::to_string(moved_) + " moved or copied by the storm, " +
         std::to_string(retired_) + " checked and cleared away, " + std::to_string(area_changes_) +
         " QLT.DAT rewrites\n" + text;
}

}  // namespace quaylot::testing
