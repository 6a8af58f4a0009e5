// SPDX-License-Identifier: MIT
// A list file is written in place, so that every other writer keeps writing to the one
// file. While such a write runs, a copy of what it does waits in the user's state
// directory ($XDG_STATE_HOME/quaylot/pending/, one file per list, named by its device and
// inode): the list's old bytes and its new ones. A kill or a power cut in the middle of
// the write leaves the list cut; the next reader of the list finds the copy and puts the
// write whole (FileLock does, under the list's locks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quaylot {

struct PendingWrite {
  std::string host;  // the list's host path
  std::uint64_t device = 0, inode = 0;
  std::int64_t born_ns = 0;  // the file's birth time where the file system keeps one, else 0
  std::string writer;        // the process that writes (ThisWriter)
  std::string old_text;      // the file's bytes before the write
  std::string new_text;      // the bytes the write puts first in the file
  std::string moved;         // others' bytes the write moved behind new_text, as it went
};

// The directory of pending copies; empty when no state directory is known.
std::string PendingDirectory();
// Whether a copy of a write to the file (device, inode) is waiting: one fstatat.
bool HasPendingWrite(std::uint64_t device, std::uint64_t inode);
// Stores `write` whole, flushed with its directory, in place of any copy there was.
std::int16_t SavePendingWrite(const PendingWrite& write);
// Adds `bytes` to the stored copy's moved bytes (and to write.moved), flushed: done
// before they are moved, so that a cut move can be put right.
std::int16_t NoteMovedBytes(PendingWrite& write, std::string_view bytes);
void DropPendingWrite(std::uint64_t device, std::uint64_t inode);
// The stored copy for (device, inode). nullopt when there is none, or none that reads
// whole (a copy that cannot be read can repair nothing: it is removed).
std::optional<PendingWrite> LoadPendingWrite(std::uint64_t device, std::uint64_t inode);

// This process, as a copy names its writer: host, process id and start time.
std::string ThisWriter();
// Whether the writer a copy names has ended. A writer on another host cannot be asked;
// it counts as ended, for its copy is looked at only under the list's locks, which a
// writer holds from the copy's making to its removal.
bool WriterEnded(std::string_view writer);

enum class WriteEnd { kNew, kOld };
// What the file must hold for a cut write to be whole again, given `now`, the file as it
// is: the write's new text (or with kOld its old one) followed by what other programs
// added. nullopt when `now` needs nothing (the old text or the new, each with what others
// added after it) or is no state the write could have left (another file that took the
// inode): the copy then has nothing to do.
std::optional<std::string> WholeAgain(const PendingWrite& write, std::string_view now,
                                      WriteEnd end = WriteEnd::kNew);

}  // namespace quaylot
