// SPDX-License-Identifier: MIT
// The journal of every change Quaylot makes to a board: one JSON line per act, written
// before the act is made, and a done line after it. An act without its done line was
// cut short (a crash, a kill). An undo is an act of its own that names the act it
// undid; the act then counts as undone, and the undo itself is not undone again (U
// walks further back instead). quaylot(1) describes the lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaylot {

// Lines of one list that an act changed: from line `line` (1-based, in the list as the
// act found it), `before` became `after`. `above` and `below` are the lines around
// them, none at the list's start or end, so that an undo finds the place again after
// other writers added lines elsewhere. Lines are as the list file holds them.
struct JournalHunk {
  std::string dir;  // the list's directory, as QLT.DAT names it
  int line = 1;
  std::vector<std::string> before, after;
  std::optional<std::string> above, below;
  // Lines appended at the list's end (Sell's line in SALE, import): found again as the
  // last lines of the list that match `after`, wherever the list has grown since.
  bool appended = false;
};

// What happened to a file. `from` and `to` are full paths as the program names them
// (DIR\NAME, or a host path for the trash); size and time (ns since the epoch) are the
// file's as the act left it, to tell whether it is still the same file.
struct JournalFile {
  enum class How : std::uint8_t { kMove, kCopy, kTrash, kDelete };
  How how = How::kMove;
  std::string from, to;
  std::string info;  // the trash's .trashinfo of a trashed file
  std::int64_t size = -1;
  std::int64_t time_ns = 0;
};

struct JournalAct {
  std::string id;  // unique: host, process, moment
  std::string time;  // UTC, ISO 8601
  std::string user, host;
  std::string area;  // the directory the act was made in
  std::string act;   // "erase", "sell", ..., "undo"
  std::vector<std::string> names;
  std::vector<JournalHunk> lists;
  std::vector<JournalFile> files;
  std::string undoes;  // of an undo: the id of the act it undid
};

std::string_view HowName(JournalFile::How how);

// The act's line and its done line, without the line end.
std::string EncodeAct(const JournalAct& act);
// `failed`: the act was begun but found it could not be made, and changed nothing.
std::string EncodeDone(std::string_view id, bool failed = false);

// One journal line: an act, or the done mark of the act `done`. nullopt for a line
// that is neither (cut by a crash, or not ours): it is passed over.
struct JournalLine {
  std::optional<JournalAct> act;
  std::string done;
  bool failed = false;
};
std::optional<JournalLine> DecodeJournalLine(std::string_view line);

// The acts of a journal text, oldest first, each with whether it was marked done and
// whether a later undo undid it.
struct JournalEntry {
  JournalAct act;
  bool done = false;
  bool failed = false;  // it changed nothing after all
  bool undone = false;
};
std::vector<JournalEntry> ReadJournal(std::string_view text);

// The undoable acts of `entries`, newest first: made (or cut short, with part of it
// made), not undone, and no undo. With
// `area` (as QLT.DAT names it, letter case not counting), only the acts made there.
std::vector<const JournalEntry*> UndoableActs(const std::vector<JournalEntry>& entries,
                                              std::string_view area = {});

// The journal text cut to the lines of its last `keep` acts (with their done marks),
// once it holds more than twice that many; nullopt when it needs no cut. An undo line
// whose act was cut goes too.
std::optional<std::string> CutJournal(std::string_view text, std::size_t keep);

// The act in a few words for a prompt: "Sell FOO.ZIP", "Sort", "Del line 4".
std::string ActSummary(const JournalAct& act);

}  // namespace quaylot
