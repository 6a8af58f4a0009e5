// SPDX-License-Identifier: MIT
// Journalling one act from the function that makes it: the act's line goes to the
// journal (flushed) before anything changes, its done mark after. A journal that cannot
// be written stops nothing: the run is told once (Program.JournalNotice).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/journal_record.h"
#include "state/program.h"

namespace quaylot {

// The open list's lines as its file gets them from a save (no removed-entry
// placeholders): the lines hunks are made of.
std::vector<std::string> ListTexts(const Program& program);
// The place of line `n` of the open list among ListTexts (0-based).
std::size_t ListTextIndex(const Program& program, std::int16_t n);
// The one hunk that turns `before` into `after` (what they share at both ends left
// out), for the list of `dir`.
JournalHunk DiffHunk(std::string_view dir, const std::vector<std::string>& before,
                     const std::vector<std::string>& after);
// One hunk for each run of the lines `removed` marks, in the list `lines` of `dir`.
std::vector<JournalHunk> RemovedRuns(std::string_view dir, const std::vector<std::string>& lines,
                                     const std::vector<bool>& removed);
// A file's size and time now, for the journal; false when it cannot be read.
bool NoteFileState(Program& program, const FilePath& path, JournalFile& file);
// The record of a file that goes (`how`) from `from` to `to`, with its size and time now.
JournalFile FileGoing(Program& program, JournalFile::How how, const FilePath& from, const FilePath& to);

class ActJournal {
 public:
  // An act named `act` (erase, sell, ...) in the area `area`.
  ActJournal(Program& program, std::string_view act, std::string_view area);
  // An act begun and never marked is marked failed: a way out that made nothing.
  ~ActJournal();
  ActJournal(const ActJournal&) = delete;
  ActJournal& operator=(const ActJournal&) = delete;
  JournalAct& act() { return act_; }
  // Writes the act's line. False only when nothing could be written; the act goes on.
  bool Begin();
  // Writes the done mark (of an act begun); Failed() instead when the act found that it
  // could not be made after all and changed nothing.
  void Done();
  void Failed();
  // Begin and Done at once, for an act that is already made in memory only (a list
  // line changed in the open list, saved later like every change of it). Nothing is
  // written when the act changed no line and no file.
  void Record();

 private:
  void Mark(bool failed);
  void Trouble(std::int16_t status);
  Program& program_;
  JournalAct act_;
  bool begun_ = false;
};

// The hunk of the open list when line `n` and the `count` - 1 lines below it become
// `lines` (none: removed).
JournalHunk OpenListHunk(const Program& program, std::int16_t n, const std::vector<std::string>& lines,
                         std::int16_t count = 1);
// The hunk of `lines` appended to the list of `dir`.
JournalHunk AppendedHunk(std::string_view dir, const std::vector<std::string>& lines);

// Records the change of the open list from `before` to its lines now as one act.
void JournalListChange(Program& program, std::string_view act, const std::vector<std::string>& before,
                       std::vector<std::string> names = {});

}  // namespace quaylot
