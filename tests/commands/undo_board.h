// SPDX-License-Identifier: MIT
// A board for the undo tests: areas a and b and SALE, TRASH on, the journal, the trash
// and the state directory beside it on the same file system, and the file menu's
// commands run on the memory console. Snapshot() is the board as bytes: every list,
// every file with its bytes and its time, and what the trash holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "board/journal_record.h"
#include "commands/undo_act.h"
#include "commands/undo_key.h"
#include "file_menu_fixture.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "support/board.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace quaylot::testing {

struct FileState {
  std::string bytes;
  std::filesystem::file_time_type time;
  bool operator==(const FileState&) const = default;
};
using BoardSnapshot = std::map<std::string, FileState>;

// What differs between two snapshots, one line a file; empty when nothing does.
inline std::string Difference(const BoardSnapshot& now, const BoardSnapshot& then) {
  std::string out;
  for (const auto& [path, state] : then) {
    const auto found = now.find(path);
    if (found == now.end()) {
      out += "gone: " + path + "\n";
    } else if (found->second.bytes != state.bytes) {
      out += "other bytes: " + path + "\n--- was:\n" + state.bytes + "\n--- is:\n" + found->second.bytes + "\n";
    } else if (found->second.time != state.time && !path.ends_with("/FILES.BBS")) {
      // A list's time is when it was last written, by an undo too; a file's is its own.
      out += "other time: " + path + "\n";
    }
  }
  for (const auto& [path, state] : now) {
    if (!then.contains(path)) out += "new: " + path + "\n";
  }
  return out;
}

class UndoBoard {
 public:
  // `parent`: where the board and its state go (a tmpfs keeps a long run quick).
  explicit UndoBoard(const std::filesystem::path& parent = std::filesystem::temp_directory_path(),
                     const std::string& extra_config = "TRASH\r\n")
      : tmpdir_("TMPDIR", parent.string()),
        board_(std::make_unique<TestBoard>()),
        state_(parent),
        data_("XDG_DATA_HOME", state_.Path("data")),
        state_home_("XDG_STATE_HOME", state_.Path("state")) {
    std::filesystem::create_directories(state_.Path("data"));
    board().WriteConfig({"a", "b"}, "sale", extra_config);
  }

  TestBoard& board() { return *board_; }
  Program& program() { return program_; }
  RecordingConsole& console() { return console_; }
  std::string TrashDir() const { return state_.Path("data/Trash"); }

  // Reads QLT.DAT and opens `dir` on the file menu, as Enter on the directory menu does.
  void Open(const std::string& dir) {
    program_.MenuState = Menu::kDirectories;
    program_.ListView.LineCount = 0;
    ReadSettings(program_);
    ASSERT_FALSE(program_.Fatal) << program_.FatalMessage;
    program_.CurrentDir = board().DirText(dir);
    program_.ListLoaded = false;
    const ListResult loaded = LoadList(program_, board().DirText(dir));
    ASSERT_TRUE(loaded.ok());
    program_.MenuState = Menu::kFiles;
    program_.ListChanged = false;
    ResetView(program_);
    DrawFileScreen(program_);
    open_ = dir;
  }
  // What Esc writes.
  void Leave() {
    if (program_.ListChanged) {
      ASSERT_TRUE(SaveList(program_).ok());
    }
  }
  // Every list loaded and written once, so that it is in the form a save gives it.
  void Settle() {
    for (const std::string dir : {"a", "b", "sale"}) {
      Open(dir);
      program_.ListChanged = true;
      Leave();
    }
  }
  void GoTo(int n) {
    CursorHome(program_);
    while (program_.ListView.Current < n) CursorDown(program_);
  }
  // Types a target over whatever the field holds.
  void TypeTarget(const std::string& text) {
    for (int i = 0; i < 40; ++i) console_.Extended(0x53);  // Del
    console_.Type(text);
    console_.Key(13);
  }

  BoardSnapshot Snapshot() const {
    BoardSnapshot snapshot;
    for (const std::string& root : {board_->Path(), state_.Path("data")}) {
      for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const std::string path = item.path().string();
        if (path.find("/info/") != std::string::npos) continue;  // the info's date is the trashing's
        snapshot[path] = FileState{TempDirRead(path), std::filesystem::last_write_time(item.path())};
      }
    }
    return snapshot;
  }

  // Undoes the newest act of the journal with U in its directory; false, with the
  // notice on the prompt rows, when it was not undone.
  bool UndoNewest(std::string& why) {
    std::int16_t status = 0;
    const std::vector<JournalEntry> entries = LoadJournal(status);
    const auto acts = UndoableActs(entries);
    if (acts.empty()) return false;
    const std::string id = acts.front()->act.id;
    const std::string area = acts.front()->act.area;
    std::string dir;
    for (const std::string candidate : {"a", "b", "sale"}) {
      if (board().DirText(candidate) == area) dir = candidate;
    }
    if (dir.empty()) {
      why = "no area " + area;
      return false;
    }
    Open(dir);
    console_.waits.clear();
    console_.Key('Y');
    UndoLastAct(program_);
    Leave();
    const std::vector<JournalEntry> after = LoadJournal(status);
    for (const JournalEntry& entry : after) {
      if (entry.act.id == id && entry.undone) return true;
    }
    why = ActSummary(acts.front()->act) + " in " + dir + ": " +
          (console_.Notices().empty() ? std::string("no notice") : console_.Notices().back()) + "\nthe journal:\n" +
          TempDirRead(board_->JournalPath());
    return false;
  }

  const std::string& open_dir() const { return open_; }

 private:
  static std::string TempDirRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (file == nullptr) return bytes;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }

  ScopedEnvironment tmpdir_;
  std::unique_ptr<TestBoard> board_;
  TempDir state_;
  ScopedEnvironment data_;
  ScopedEnvironment state_home_;
  RecordingConsole console_;
  Program program_{console_};
  std::string open_;
};

}  // namespace quaylot::testing
