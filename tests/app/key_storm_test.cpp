// SPDX-License-Identifier: MIT
// The whole program on the memory console under a long seeded random key sequence, on
// a generated board, while a second process writes the same board as other programs of
// a live board do (second_writer.h). After every key: the view stays inside the list,
// no line is over 127 characters, no file is lost, and every list file on disk still
// loads. After every run of the program, and at the end: every line the second process
// wrote is in its list exactly once, unless the storm's own keys removed, moved or
// copied it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "list/line_store.h"
#include "list/list_file.h"
#include "list/list_saver.h"
#include "platform/files.h"
#include "console/memory_console.h"
#include "second_writer.h"
#include "support/board.h"
#include "text/text.h"
#include "writer_ledger.h"
#include "writer_token.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::BoardTokens;
using testing::Entry;
using testing::SecondWriter;
using testing::TestBoard;
using testing::TokenCounts;
using testing::WriterLedger;
using testing::WriterRecord;
using testing::WriterTokensIn;

constexpr std::uint8_t kEnter = 13, kEsc = 27;
// A list holding more of the writer's lines than this loses the older half of them
// between two runs of the program, once they are checked, so that the lists stay short
// however long the storm runs.
constexpr std::size_t kWriterLinesKept = 60;
// Keys that leave the program at the end of the storm: Esc out of every prompt, menu
// and move mode, Y for a question that asks whether to leave without saving.
constexpr int kLeaveKeys = 60;
constexpr int kFaultsShown = 10;

// Every data file gets contents no other file has, so it can be found wherever it went.
std::string Contents(int id) { return "quaylot storm file " + std::to_string(id) + "\n"; }

bool IsListName(const std::string& name) { return name == "FILES.BBS" || name == "files.bbs"; }

// How often each token stands in a list's lines, and in how many of them as a file entry.
struct Occurrence {
  int lines = 0, entries = 0;
};
using ListTokens = std::map<unsigned, Occurrence>;

ListTokens TokensOfList(const std::string& bytes) {
  ListTokens tokens;
  for (std::size_t from = 0; from < bytes.size();) {
    std::size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool entry = !IsNonFileLine(line);
    for (unsigned serial : WriterTokensIn(line)) {
      ++tokens[serial].lines;
      if (entry) ++tokens[serial].entries;
    }
    from = end + 1;
  }
  return tokens;
}

// A list of the board that changed between two keys: the tokens it held before and now.
struct ListChange {
  std::string dir;  // its directory, relative to the board
  std::string host_dir_upper;
  ListTokens before, now;
};

class Storm {
 public:
  explicit Storm(unsigned seed) : seed_(seed), random_(seed) {
    const std::vector<std::string> active = {"a1", "a2", "a3", "a4"};
    board_.WriteConfig(active, "sale");
    board_.dir().MakeDir("t1");
    board_.dir().MakeDir("t2");
    int id = 0;
    for (const std::string& dir : {std::string("a1"), std::string("a2"), std::string("a3"), std::string("a4"),
                                   std::string("sale")}) {
      std::vector<std::string> lines = {" Header of " + dir, "-------------"};
      const int files = 6 + static_cast<int>(random_() % 10);
      for (int i = 0; i < files; ++i) {
        const std::string name = "F" + std::to_string(id) + ".ZIP";
        const bool listed = random_() % 8 != 0;
        const bool present = random_() % 6 != 0;
        if (present) {
          board_.dir().Write(dir + "/" + (i % 3 == 0 ? LowerCase(name) : name), Contents(id));
          originals_.insert(Contents(id));
        }
        if (listed) lines.push_back(Entry(name, "file number " + std::to_string(id)));
        if (random_() % 5 == 0) lines.push_back("                             | more about it");
        ++id;
      }
      lines.push_back(std::string("\x16\x01\x1e") + " coloured line");
      board_.WriteList(dir, lines);
    }
    // Real and bogus targets, some spelt oddly; relative ones resolve inside the board,
    // which is the working directory.
    targets_ = {board_.Path("t1"), board_.Path("T2/"), board_.Path("missing"), "/dev/full", "T1\\..\\t2", "",
                "a1", "./SALE"};
    setenv("COMSPEC", "/bin/true", 1);
    // Rescue files stay with the storm, never in the home directory.
    setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
    writer_ = std::make_unique<SecondWriter>(board_.Path(), seed, state_.Path("writer.log"));
  }

  ~Storm() { unsetenv("XDG_STATE_HOME"); }

  void Run(int keys) {
    for (;;) {
      MemoryConsole console;
      Program program(console);
      queued_.clear();
      consumed_.clear();
      scan_next_ = false;
      leave_keys_ = 0;
      had_list_open_ = false;
      console.OnKeyRead([&] {
        Check(program);
        // The queue runs dry, and the run ends, after a failure or when the program does
        // not leave at the end.
        if (::testing::Test::HasFatalFailure()) return;
        // One key at a time, so that each check follows exactly one key's work.
        if (queued_.empty()) {
          if (keys_sent_ < keys) {
            QueueKey(console, program);
          } else {
            QueueLeaving(console);
          }
        }
        Consume(program);
      });
      try {
        RunQuaylot(program);
      } catch (const KeysExhausted&) {
        if (!::testing::Test::HasFatalFailure()) {
          ADD_FAILURE() << "the program did not leave after " << kLeaveKeys << " keys" << Where();
        }
        return;
      }
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_FALSE(program.Fatal) << program.FatalMessage << Where();
      if (keys_sent_ >= keys) break;
      // Between two runs the board holds all that Quaylot wrote.
      ASSERT_TRUE(writer_->Pause()) << writer_->Problem();
      CheckWriterLines();
      if (::testing::Test::HasFatalFailure()) return;
      ClearAwayCheckedLines();
      ASSERT_TRUE(writer_->Resume()) << writer_->Problem();
    }
    ASSERT_TRUE(writer_->Stop()) << writer_->Problem();
    CheckWriterLines();
    std::cout << "seed " << seed_ << ", " << keys_sent_ << " keys: " << ledger_.Report() << std::flush;
  }

 private:
  static std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // The console's queue, mirrored, so that the storm knows which key each turn handles.
  void Key(MemoryConsole& console, std::uint8_t byte) {
    console.Key(byte);
    queued_.push_back(byte);
  }
  void Extended(MemoryConsole& console, std::uint8_t scan_code) {
    Key(console, 0);
    Key(console, scan_code);
  }

  void QueueKey(MemoryConsole& console, const Program& program) {
    ++keys_sent_;
    const unsigned pick = random_() % 100;
    if (program.MenuState == Menu::kDirectories && pick < 2) {
      Key(console, kEsc);  // quits; the storm starts the program again
    } else if (pick < 30) {
      static const std::uint8_t moves[] = {0x48, 0x50, 0x49, 0x51, 0x47, 0x4F};
      Extended(console, moves[random_() % 6]);
    } else if (pick < 36) {
      static const std::uint8_t others[] = {0x52, 0x53, 0x17, 0x3B, 0x3C, 0x4B, 0x4D, 0x54, 0x68, 0x18};
      Extended(console, others[random_() % 10]);
    } else if (pick < 60) {
      static const char letters[] = "ESHAMRCFDesh";
      Key(console, static_cast<std::uint8_t>(letters[random_() % (sizeof letters - 1)]));
    } else if (pick < 72) {
      Key(console, random_() % 3 == 0 ? 'N' : 'Y');
    } else if (pick < 80) {
      Key(console, kEnter);
    } else if (pick < 84) {
      Key(console, kEsc);
    } else if (pick < 94) {
      // A prompt answer: a real or bogus directory, a name, or text, then Enter.
      const std::string& target = targets_[random_() % targets_.size()];
      const std::string text = random_() % 3 == 0 ? "NEW" + std::to_string(random_() % 50) + ".ZIP" : target;
      for (char c : text.substr(0, 40)) Key(console, static_cast<std::uint8_t>(c));
      Key(console, kEnter);
    } else {
      Key(console, static_cast<std::uint8_t>(32 + random_() % 95));
    }
  }

  // At the end the program leaves as an operator would, saving what it changed: Esc
  // out of everything, and Y now and then for a question that asks whether to leave.
  void QueueLeaving(MemoryConsole& console) {
    if (leave_keys_++ < kLeaveKeys) Key(console, leave_keys_ % 4 == 0 ? 'Y' : kEsc);
  }

  // The key that the program is about to read, as the turn that the next check follows.
  void Consume(const Program& program) {
    if (queued_.empty()) return;
    const std::uint8_t key = queued_.front();
    queued_.pop_front();
    const bool scan_code = scan_next_;
    scan_next_ = !scan_code && key == 0;
    consumed_.push_back(Consumed{key, program.MenuState, scan_code});
    if (consumed_.size() > 4) consumed_.pop_front();
    if (key != 0 || scan_code) {
      history_ += !scan_code && key >= 32 && key < 127 ? std::string(1, static_cast<char>(key))
                                                      : "<" + std::to_string(key) + ">";
    }
    if (history_.size() > 200) history_.erase(0, history_.size() - 200);
  }

  static bool Is(const std::optional<std::uint8_t>& key, char letter) {
    return key && std::toupper(*key) == letter;
  }
  // The letter of the i-th key read before the current one (0: the last), when it was no
  // scan code.
  std::optional<std::uint8_t> LetterBack(std::size_t i) const {
    if (i >= consumed_.size()) return std::nullopt;
    const Consumed& key = consumed_[consumed_.size() - 1 - i];
    if (key.scan_code) return std::nullopt;
    return key.key;
  }

  // A file may vanish only by a confirmed Erase or Clean: Y just after E or C (the menus
  // and the answers take letters in either case).
  bool ConfirmedRemoval() const {
    for (std::size_t i = 0; i + 1 < consumed_.size(); ++i) {
      if (Is(LetterBack(i), 'Y') && (Is(LetterBack(i + 1), 'E') || Is(LetterBack(i + 1), 'C'))) return true;
    }
    return false;
  }
  // The last key answered Y to a Clean: C on the directory menu.
  bool CleanConfirmed() const {
    return Is(LetterBack(0), 'Y') && Is(LetterBack(1), 'C') &&
           consumed_[consumed_.size() - 2].menu == Menu::kDirectories;
  }

  void Check(const Program& program) {
    const ListViewRecord& view = program.ListView;
    if (program.MenuState != Menu::kQuit && view.LineCount > 0) {
      ASSERT_LE(1, view.Top) << Where();
      ASSERT_LE(view.Top, view.Current) << Where();
      ASSERT_LE(view.Current, view.Bottom) << Where();
      ASSERT_LE(view.Bottom, view.LineCount) << Where();
    }
    for (std::int16_t n = 1; n <= view.LineCount; ++n) ASSERT_LE(FetchLine(program, n).size(), 127u);

    std::vector<ListChange> changes;
    ScanBoard(changes);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string_view> found;
    found.reserve(seen_.size());
    for (const auto& [key, seen] : seen_) found.push_back(seen.contents);
    std::sort(found.begin(), found.end());
    for (const std::string& original : originals_) {
      if (std::binary_search(found.begin(), found.end(), original)) continue;
      ASSERT_TRUE(ConfirmedRemoval()) << "lost " << original << Where();
      gone_.insert(original);
    }
    for (const std::string& removed : gone_) originals_.erase(removed);
    gone_.clear();
    WatchWriterLines(program, changes);
  }

  // Files are read again only when their name, size or change time moved since the
  // last key: the same answer as reading everything, at a fraction of the cost.
  void ScanBoard(std::vector<ListChange>& changes) {
    ++generation_;
    ScanDirectory("", changes);
    if (::testing::Test::HasFatalFailure()) return;
    std::erase_if(seen_, [&](const auto& item) { return item.second.generation != generation_; });
  }

  void ScanDirectory(const std::string& relative, std::vector<ListChange>& changes) {
    const std::string host = relative.empty() ? board_.Path() : board_.Path() + "/" + relative;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(host.c_str()), closedir);
    ASSERT_NE(dir, nullptr) << host;
    std::vector<std::string> below;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string key = relative.empty() ? name : relative + "/" + name;
      struct stat st {};
      if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0) {
        // The second writer's temporary files come and go at any moment.
        ASSERT_EQ(errno, ENOENT) << key;
        continue;
      }
      if (S_ISDIR(st.st_mode)) below.push_back(key);
      if (!S_ISREG(st.st_mode)) continue;
      Seen& seen = seen_[key];
      const Stamp stamp{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_nsec, st.st_ino};
      const bool known = seen.generation != 0;
      seen.generation = generation_;
      if (known && seen.stamp == stamp) continue;
      seen.stamp = stamp;
      const std::string path = host + "/" + name;
      if (!IsListName(name)) {
        seen.contents = testing::ReadFileBytes(path);
        continue;
      }
      TextReader reader;
      ASSERT_EQ(reader.Open(files_, FilePath::Path(path)), dos::kOk) << path;
      std::string line;
      int lines = 0;
      do {
        reader.ReadLine(line);
        ++lines;
      } while (!reader.Eof());
      ASSERT_EQ(reader.Status(), dos::kOk) << path;
      ASSERT_LE(lines, 512) << path;
      seen.contents = "list";
      ListChange change{relative, UpperCase(host), std::move(seen.tokens), {}};
      seen.tokens = TokensOfList(testing::ReadFileBytes(path));
      change.now = seen.tokens;
      changes.push_back(std::move(change));
    }
    for (const std::string& directory : below) {
      ScanDirectory(directory, changes);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // The writer's tokens in the lines the storm holds, as a save would write them (an
  // erased line is dropped, a long line cut), the line lifted in move mode with them.
  static TokenCounts StoreTokens(const Program& program) {
    TokenCounts tokens;
    auto count = [&](const std::string& line, std::uint8_t no_file) {
      if (line == kRemovedEntry) return;
      for (unsigned serial : WriterTokensIn(SavedForm(line, no_file))) ++tokens[serial];
    };
    for (std::int16_t n = 1; n <= program.ListView.LineCount && n <= kMaxLines; ++n) {
      count(FetchLine(program, n), program.EntryInfo.NoFile[static_cast<std::size_t>(n)]);
    }
    if (program.MenuState == Menu::kMoveMode && program.HeldLine.Lifted) {
      count(program.HeldLine.Text.str(), program.HeldLine.NoFile);
    }
    return tokens;
  }

  // What the last key did to the writer's lines by the storm's own hand: lines it took
  // out of the open list (Del, E, S, H, Alter and the rest), lines it put into another
  // list (Sell, Hurl, Copy append the line they act on) and SALE entries a Clean took.
  void WatchWriterLines(const Program& program, const std::vector<ListChange>& changes) {
    const std::vector<WriterRecord> written = writer_->NewRecords();
    for (const WriterRecord& record : written) ledger_.Written(record);
    const bool open = program.MenuState == Menu::kFiles || program.MenuState == Menu::kMoveMode;
    TokenCounts store = open ? StoreTokens(program) : TokenCounts{};
    const std::string open_dir = open ? UpperCase(TrimTrailingBlanks(program.CurrentDir)) : "";

    if (had_list_open_ && open && open_dir_ == open_dir) {
      for (const auto& [serial, held] : store_) {
        const auto it = store.find(serial);
        const int left = held - (it == store.end() ? 0 : it->second);
        if (left > 0) ledger_.RemovedByStorm(serial, left, false);
      }
    }
    for (const ListChange& change : changes) {
      if (had_list_open_ && change.host_dir_upper != open_dir_) {
        for (const auto& [serial, held] : store_) {
          const auto now = change.now.find(serial);
          const auto before = change.before.find(serial);
          const int added = (now == change.now.end() ? 0 : now->second.lines) -
                            (before == change.before.end() ? 0 : before->second.lines);
          if (added > 0) ledger_.AddedByStorm(serial, added);
        }
      }
      if (CleanConfirmed() && LowerCase(change.dir) == "sale") {
        for (const auto& [serial, before] : change.before) {
          const auto now = change.now.find(serial);
          const int taken = before.entries - (now == change.now.end() ? 0 : now->second.entries);
          if (taken > 0) ledger_.RemovedByStorm(serial, taken, true);
        }
        // An entry written while the Clean ran may have been read and taken by it.
        for (const WriterRecord& record : written) {
          if (record.entry && record.dir == "sale" && change.before.count(record.serial) == 0 &&
              change.now.count(record.serial) == 0) {
            ledger_.RemovedByStorm(record.serial, 1, true);
          }
        }
      }
    }
    had_list_open_ = open;
    open_dir_ = open_dir;
    store_ = std::move(store);
  }

  // Every list's tokens as they are on disk now, read afresh (and which file each list is).
  BoardTokens BoardListTokens(testing::ListFiles* files = nullptr) const {
    BoardTokens lists;
    for (const auto& item : fs::recursive_directory_iterator(board_.Path())) {
      if (!item.is_regular_file() || !IsListName(item.path().filename().string())) continue;
      const std::string dir = BoardDir(item.path().parent_path().string());
      struct statx st {};
      if (files != nullptr && statx(AT_FDCWD, item.path().c_str(), 0, STATX_INO | STATX_BTIME, &st) == 0) {
        (*files)[dir] = std::to_string(st.stx_ino) + "@" + std::to_string(st.stx_btime.tv_sec) + "." +
                        std::to_string(st.stx_btime.tv_nsec);
      }
      TokenCounts& counts = lists[dir];
      for (const auto& [serial, occurrence] : TokensOfList(testing::ReadFileBytes(item.path()))) {
        counts[serial] += occurrence.lines;
      }
    }
    return lists;
  }

  // With the writer paused and the program ended, every line the writer wrote stands
  // where it should.
  void CheckWriterLines() {
    for (const WriterRecord& record : writer_->NewRecords()) ledger_.Written(record);
    testing::ListFiles files;
    const BoardTokens lists = BoardListTokens(&files);
    const std::vector<std::string> faults = ledger_.Check(lists, files);
    for (std::size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) ADD_FAILURE() << faults[i] << Where();
    if (faults.size() > kFaultsShown) ADD_FAILURE() << faults.size() - kFaultsShown << " more" << Where();
  }

  // Lists that hold many checked lines of the writer lose the older ones (and the
  // writer's uploads with them), written in place so that the list kept open stays the
  // list.
  void ClearAwayCheckedLines() {
    std::set<unsigned> clear;
    for (const auto& [dir, counts] : BoardListTokens()) {
      std::vector<unsigned> live;  // oldest first, as the serials count up
      for (const auto& [serial, lines] : counts) {
        if (ledger_.Live(serial)) live.push_back(serial);
      }
      if (live.size() > kWriterLinesKept) clear.insert(live.begin(), live.begin() + kWriterLinesKept / 2);
    }
    if (clear.empty()) return;
    auto holds_cleared = [&](std::string_view text) {
      for (unsigned serial : WriterTokensIn(text)) {
        if (clear.count(serial) != 0) return true;
      }
      return false;
    };
    for (const auto& item : fs::recursive_directory_iterator(board_.Path())) {
      if (!item.is_regular_file()) continue;
      const std::string bytes = testing::ReadFileBytes(item.path());
      if (!IsListName(item.path().filename().string())) {
        if (bytes.starts_with("second writer upload ") && holds_cleared(bytes)) fs::remove(item.path());
        continue;
      }
      std::string kept;
      for (std::size_t from = 0; from < bytes.size();) {
        std::size_t end = bytes.find('\n', from);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string_view line(bytes.data() + from, end - from);
        if (!holds_cleared(line)) kept += line;
        from = end;
      }
      if (kept.size() == bytes.size()) continue;
      const int fd = open(item.path().c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << item.path();
      ASSERT_EQ(pwrite(fd, kept.data(), kept.size(), 0), static_cast<ssize_t>(kept.size())) << item.path();
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kept.size())), 0) << item.path();
      close(fd);
    }
    for (unsigned serial : clear) ledger_.Retire(serial);
  }

  // A directory of the board by its path inside the board, as the writer names it (the
  // board itself, where a Hurl may have made a list too, is "").
  std::string BoardDir(const std::string& host_dir) const {
    return host_dir.size() > board_.Path().size() ? host_dir.substr(board_.Path().size() + 1) : "";
  }

  std::string Where() const { return " after key " + std::to_string(keys_sent_) + ", keys: " + history_; }

  struct Stamp {
    off_t size;
    time_t seconds;
    long nanoseconds, change_nanoseconds;
    ino_t inode;
    bool operator==(const Stamp&) const = default;
  };
  // A file of the board as the last key found it, by its path inside the board.
  struct Seen {
    Stamp stamp{};
    unsigned generation = 0;  // of the last scan that found it
    std::string contents;     // "list" for a list file
    ListTokens tokens;
  };
  struct Consumed {
    std::uint8_t key;
    Menu menu;
    bool scan_code;
  };

  unsigned seed_;
  TestBoard board_;
  testing::TempDir state_;
  FileServices files_;
  std::map<std::string, Seen> seen_;
  unsigned generation_ = 0;
  std::mt19937 random_;
  std::set<std::string> originals_, gone_;
  std::vector<std::string> targets_;
  std::deque<std::uint8_t> queued_;
  std::deque<Consumed> consumed_;
  bool scan_next_ = false;
  int leave_keys_ = 0;
  std::string history_;
  int keys_sent_ = 0;

  std::unique_ptr<SecondWriter> writer_;
  WriterLedger ledger_;
  // The open list at the last check, and the writer's tokens in the lines it held.
  bool had_list_open_ = false;
  std::string open_dir_;
  TokenCounts store_;
};

// Keys in all, shared by the seeds: QUAYLOT_STORM_KEYS, or a short run. One seed alone
// with QUAYLOT_STORM_SEED, so that long runs can go side by side.
int StormKeys() {
  const char* text = std::getenv("QUAYLOT_STORM_KEYS");
  return text != nullptr ? std::atoi(text) : 9000;
}

std::vector<unsigned> StormSeeds() {
  const char* text = std::getenv("QUAYLOT_STORM_SEED");
  if (text != nullptr) return {static_cast<unsigned>(std::strtoul(text, nullptr, 10))};
  return {1u, 2u, 3u};
}

TEST(KeyStorm, NothingIsLostAndTheViewStaysInTheList) {
  const std::vector<unsigned> seeds = StormSeeds();
  for (unsigned seed : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Storm storm(seed);
    storm.Run(StormKeys() / static_cast<int>(seeds.size()));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace quaylot
