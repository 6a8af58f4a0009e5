// SPDX-License-Identifier: MIT
// A board in a temporary directory with one of its directories open on the file menu,
// as the driver leaves it before a command key, and a console that keeps the screen as
// it stood at every key read, every wait and every time long work showed it (prompts
// and notices are cleared again before a command returns).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "console/memory_console.h"
#include "screen/list_window.h"
#include "screen/screens.h"
#include "support/board.h"
#include "support/other_file_system.h"
#include "support/process_state.h"
#include "text/text.h"

namespace quaylot::testing {

class RecordingConsole : public MemoryConsole {
 public:
  struct Wait {
    int ms;
    Screen screen;
  };
  RecordingConsole() {
    OnKeyRead([this] {
      if (keep_key_screens) at_keys.push_back(screen());
    });
    OnPresent([this] {
      if (keep_key_screens) presented.push_back(screen());
    });
  }
  void Delay(int milliseconds) override {
    waits.push_back({milliseconds, screen()});
    MemoryConsole::Delay(milliseconds);
  }
  // Row 25 (the prompt window's second row) at each wait of a notice, without the
  // blanks at its end.
  std::vector<std::string> Notices() const {
    std::vector<std::string> notices;
    for (const Wait& wait : waits)
      if (wait.ms > 0) notices.push_back(TrimTrailingBlanks(wait.screen.RowText(25)));
    return notices;
  }

  bool keep_key_screens = true;  // off for long runs
  std::vector<Screen> at_keys;
  std::vector<Screen> presented;  // the screen each time long work showed it
  std::vector<Wait> waits;
};

// A second process, as a second Quaylot or an upload processor, that holds the fcntl
// lock of the SALE list (sale/FILES.BBS of the board in the working directory) until
// `until` holds or two seconds have passed, then runs `then` on the list's descriptor
// and ends with what it returns. Gives the process id once the lock is held, else -1.
inline pid_t HoldSaleListLock(const std::function<bool()>& until, const std::function<int(int fd)>& then) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open("sale/FILES.BBS", O_RDWR | O_APPEND);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    WaitUntil(until, std::chrono::seconds(2));
    _exit(then(fd));
  }
  close(ready[1]);
  char byte;
  const bool held = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return held ? child : -1;
}

class FileMenuTest : public ::testing::Test {
 protected:
  // Reads QLT.DAT and opens `dir` on the file menu, as Enter on the directory menu does.
  void Open(std::string_view dir) {
    program.MenuState = Menu::kDirectories;
    program.ListView.LineCount = 0;
    ReadSettings(program);
    ASSERT_FALSE(program.Fatal) << program.FatalMessage;
    const std::string wanted = board.DirText(dir);
    std::int16_t found = 0;
    for (std::int16_t n = 1; n <= program.ListView.LineCount; ++n) {
      const std::string line = FetchLine(program, n);
      if (line.substr(0, line.find(' ')) == wanted) found = n;
    }
    ASSERT_NE(found, 0) << wanted << " is not on the directory menu";
    program.ListView.Current = found;
    program.LastKey = 13;
    program.ListLoaded = false;
    LoadList(program);
    ASSERT_TRUE(program.ListLoaded);
    program.MenuState = Menu::kFiles;
    program.ListChanged = false;
    ResetView(program);
    DrawFileScreen(program);
  }
  // Reads QLT.DAT again and draws the directory menu from its top, as on the way back
  // from a directory.
  void ShowDirectoryMenu() {
    program.MenuState = Menu::kDirectories;
    program.ListView.LineCount = 0;
    ResetView(program);
    ReadSettings(program);
    DrawDirectoryScreen(program);
    DrawTitleBox(program);
  }
  // Moves the highlight to line `n` with the cursor keys.
  void GoTo(int n) {
    CursorHome(program);
    while (program.ListView.Current < n) CursorDown(program);
  }
  // What Esc on the file menu writes.
  void Leave() {
    if (program.ListChanged) SaveList(program);
  }
  std::string Row(int row) const { return console.Rows()[static_cast<std::size_t>(row - 1)]; }
  std::string Line(int n) const { return FetchLine(program, static_cast<std::int16_t>(n)); }
  std::string SizeText(int n) const { return program.EntryInfo.SizeText[static_cast<std::size_t>(n)].str(); }
  bool PromptRowsBlank() const { return Row(24) == std::string(80, ' ') && Row(25) == std::string(80, ' '); }
  // Puts the board directory `dir`, as it is, on another file system than the rest of
  // the board, so that a move out of it or into it is a copy. False where the machine
  // has none; other_fs->why_not() says why.
  bool OnAnotherFileSystem(const std::string& dir) {
    if (!other_fs) other_fs = std::make_unique<OtherFileSystem>();
    if (!other_fs->ok()) return false;
    other_fs->Take(board.Path(dir));
    return true;
  }

  TestBoard board;
  std::unique_ptr<OtherFileSystem> other_fs;
  RecordingConsole console;
  Program program{console};
};

}  // namespace quaylot::testing
