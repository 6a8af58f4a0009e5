// SPDX-License-Identifier: MIT
// The program-wide records and flags, held in one struct that every operation takes
// first. Data only: the operations live in the subsystems' folders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/files.h"
#include "state/bounded_text.h"

namespace quaylot {

inline constexpr int kMaxLines = 512;
inline constexpr std::size_t kLineRoom = 127;
inline constexpr const char* kVersion = "1.06a";

struct SettingsRecord {
  Bounded<65> SaleDir;
  Bounded<65> ListFileName;
  Bounded<65> ListHeaderName;
  Bounded<5> TextFlag = " ";
  bool Sound = false;
  bool BiosOutput = false;
  // MULTILINE: Sell, Hurl, Erase and move mode take an entry's continuation lines along.
  bool MultiLine = false;
  // TRASH [days]: Erase and Clean move files into the trash, kept there this many days
  // (0: no trash, files are deleted).
  std::int32_t TrashDays = 0;
  // JOURNAL count: the acts the journal keeps when it is cut.
  std::int32_t JournalKeep = 10000;
};

struct ListViewRecord {
  std::int16_t LineCount = 0;
  std::int16_t Current = 1;
  std::int16_t Top = 1;
  std::int16_t Bottom = 15;
  std::int16_t PageLines = 15;
  std::int16_t Redraw = 1;
  std::uint8_t HighlightColour = 0;
};

struct SavedViewRecord {
  std::int16_t Top = 1, Current = 1, Bottom = 15, PageLines = 15;
};

// Two blocks of 256 slots of 128 bytes: a length byte and up to 127 characters.
struct LineStoreRecord {
  static constexpr std::size_t kBlockBytes = 32768;
  std::unique_ptr<std::uint8_t[]> low;   // lines 1 to 256
  std::unique_ptr<std::uint8_t[]> high;  // lines 257 to 512
  bool Allocated() const { return low != nullptr && high != nullptr; }
  // Counts every store into a slot: the same count later means the same lines.
  std::uint64_t Stores = 0;
};

// Side tables beside the line store, indexed by line number (index 0 unused).
struct EntryInfoRecord {
  std::array<Bounded<11>, kMaxLines + 1> SizeText;
  std::array<Bounded<10>, kMaxLines + 1> DateText;
  std::array<std::uint8_t, kMaxLines + 1> NoFile{};
};

// A line with its EntryInfo, as move mode holds it.
struct HeldTextRecord {
  Bounded<127> Text;
  Bounded<11> SizeText;
  Bounded<10> DateText;
  std::uint8_t NoFile = 0;
};

struct HeldLineRecord : HeldTextRecord {
  // Whether the held line is out of the list (the only line of a list stays in it).
  bool Lifted = false;
  // With MULTILINE, the continuation lines lifted with it, in order: they go back in
  // right below it.
  std::vector<HeldTextRecord> Carried;
};

// The list file as the last load read it: the base of the merge when a save finds that
// another program changed the file meanwhile.
struct LoadedListRecord {
  std::string Path;                // the list file's path text; empty when none is known
  std::vector<std::string> Lines;  // its lines as the loader holds them
};

// How many files of the directory the last load read could be added to its list
// (not named by it, names a line can hold), counted from the load's own read of the
// directory. It tells the count while the store holds the lines that load put there.
struct UnlistedCountRecord {
  bool Known = false;
  std::string Dir;                // CurrentDir of that load
  std::uint64_t Stores = 0;       // LineStore.Stores after it
  std::int16_t LineCount = 0;
  std::size_t Count = 0;
};

// A notice that names a file the operator must be able to find again (where a list
// went instead of its file): it stays on the prompt rows until a menu's next key.
struct HeldNoticeRecord {
  std::string Text;  // the first prompt row
  std::string Path;  // the second
};

// A list that a save could not write where it belongs, in this run: where it went
// instead, or, with no Path, why no rescue file could be written and its changes are
// lost. Told again when the program has ended.
struct RescueRecord {
  std::string List;  // the list file's path text
  std::string Path;
  std::string Cause;
};

// The line editor's state that lasts for the whole run.
struct EditorRecord {
  std::uint8_t EditForeground = 3;
  std::uint8_t EditBackground = 0;
  Bounded<10> EditForegroundName = "cyan";
  Bounded<7> EditBackgroundName = "black";
};

// The menu the driver runs.
enum class Menu : std::uint8_t { kQuit, kDirectories, kFiles, kMoveMode };

struct Program {
  explicit Program(Console& console_in) : console(console_in) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  Screen& screen() { return console.screen(); }
  // What the file services keep for this run (the names of directories read): a memo of
  // the disk, so that code holding the program read-only may look names up too.
  mutable FileServices files;

  SettingsRecord Settings;
  ListViewRecord ListView;
  SavedViewRecord SavedView;
  LineStoreRecord LineStore;
  EntryInfoRecord EntryInfo;
  HeldLineRecord HeldLine;
  LoadedListRecord LoadedList;
  UnlistedCountRecord UnlistedCount;
  EditorRecord Editor;

  // Driver state.
  Menu MenuState = Menu::kDirectories;
  std::uint8_t LastKey = 0;
  bool FindJump = false;
  std::int16_t FoundLine = 0;
  bool ListLoaded = false;
  bool ListChanged = false;
  // The last save of the open list failed: Esc or Q asks whether to leave without it.
  bool SaveFailed = false;
  bool InsertMode = true;
  std::uint8_t GraphicsSet = 1;

  // The prompt rows hold a message that the menu's next key clears.
  bool PromptRowsHeld = false;
  HeldNoticeRecord HeldNotice;
  std::vector<RescueRecord> Rescues;

  // The journal of changes: whether this run could not write it (told once), the notice
  // to tell, and the acts journalled since its size was last looked at.
  bool JournalFailed = false;
  std::string JournalNotice;
  std::int32_t JournalActsWritten = 0;

  // The directories of the board as QLT.DAT last named them: the ACTIVE directories,
  // then the SALE directory. Kept while the line store holds a list instead.
  std::vector<std::string> AreaDirs;

  // Shared values of the list and the commands.
  Bounded<40> CurrentDir;
  std::uint8_t DescColumn = 14;
  std::int32_t DirectorySize = 0;
  std::int16_t IoStatus = 0;
  bool CopyOk = false;
  Text HurlTarget;
  Text CopyTarget;
  Bounded<30> EntryName;
  Bounded<40> SearchText;

  // The configuration file: named on the command line, else the one the first reading
  // found. Every later reading takes this same file.
  std::string ConfigFile;

  // Set by ShowFatalError: the run ends with this message and exit code 1.
  bool Fatal = false;
  std::string FatalMessage;
  // Lines printed under the message once the screen has ended: where the fault is and
  // how to mend it.
  std::string FatalDetail;
};

}  // namespace quaylot
