// SPDX-License-Identifier: MIT
// The whole program on the memory console under a long seeded random key sequence, on
// a generated board. After every key: the view stays inside the list, no line is over
// 127 characters, no file is lost, and every list file on disk still loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "list/line_store.h"
#include "platform/files.h"
#include "platform/memory_console.h"
#include "support/board.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::TestBoard;

constexpr std::uint8_t kEnter = 13, kEsc = 27;

// Every data file gets contents no other file has, so it can be found wherever it went.
std::string Contents(int id) { return "quaylot storm file " + std::to_string(id) + "\n"; }

class Storm {
 public:
  explicit Storm(unsigned seed) : random_(seed) {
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
  }

  void Run(int keys) {
    while (keys_sent_ < keys) {
      MemoryConsole console;
      Program program(console);
      console.OnKeyRead([&] {
        Check(program);
        // The queue runs dry, and the run ends, at the limit or after a failure.
        if (keys_sent_ >= keys || ::testing::Test::HasFatalFailure()) return;
        // One key at a time, so that each check follows exactly one key's work.
        if (console.PendingKeys() == 0) QueueKey(console, program);
      });
      try {
        RunQuaylot(program);
      } catch (const KeysExhausted&) {
        return;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  static std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  void QueueKey(MemoryConsole& console, const Program& program) {
    ++keys_sent_;
    last_keys_.push_back(0);
    const unsigned pick = random_() % 100;
    auto letter = [&](char c) {
      console.Key(static_cast<std::uint8_t>(c));
      Remember(static_cast<std::uint8_t>(c));
    };
    if (program.MenuState == Menu::kDirectories && pick < 2) {
      letter(kEsc);  // quits; the storm starts the program again
    } else if (pick < 30) {
      static const std::uint8_t moves[] = {0x48, 0x50, 0x49, 0x51, 0x47, 0x4F};
      console.Extended(moves[random_() % 6]);
      Remember(0);
    } else if (pick < 36) {
      static const std::uint8_t others[] = {0x52, 0x53, 0x17, 0x3B, 0x3C, 0x4B, 0x4D, 0x54, 0x68, 0x18};
      console.Extended(others[random_() % 10]);
      Remember(0);
    } else if (pick < 60) {
      static const char letters[] = "ESHAMRCFDesh";
      letter(letters[random_() % (sizeof letters - 1)]);
    } else if (pick < 72) {
      letter(random_() % 3 == 0 ? 'N' : 'Y');
    } else if (pick < 80) {
      letter(static_cast<char>(kEnter));
    } else if (pick < 84) {
      letter(static_cast<char>(kEsc));
    } else if (pick < 94) {
      // A prompt answer: a real or bogus directory, a name, or text, then Enter.
      const std::string& target = targets_[random_() % targets_.size()];
      const std::string text = random_() % 3 == 0 ? "NEW" + std::to_string(random_() % 50) + ".ZIP" : target;
      console.Type(text.substr(0, 40));
      console.Key(kEnter);
      Remember(kEnter);
    } else {
      letter(static_cast<char>(32 + random_() % 95));
    }
  }

  void Remember(std::uint8_t key) {
    history_ += key >= 32 && key < 127 ? std::string(1, static_cast<char>(key)) : "<" + std::to_string(key) + ">";
    if (history_.size() > 200) history_.erase(0, history_.size() - 200);
    last_keys_.back() = key;
    if (last_keys_.size() > 4) last_keys_.erase(last_keys_.begin());
  }

  // A file may vanish only by a confirmed Erase or Clean: Y just after E or C (the menus
  // and the answers take letters in either case).
  bool ConfirmedRemoval() const {
    for (std::size_t i = 1; i < last_keys_.size(); ++i) {
      const int before = std::toupper(last_keys_[i - 1]);
      if (std::toupper(last_keys_[i]) == 'Y' && (before == 'E' || before == 'C')) return true;
    }
    return false;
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

    // Files are read again only when their name, size or change time moved since the
    // last key: the same answer as reading everything, at a fraction of the cost.
    std::map<std::string, Seen> now;
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(board_.Path())) {
      if (!item.is_regular_file()) continue;
      const std::string path = item.path().string();
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
      Seen seen{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_nsec, st.st_ino, {}};
      const auto before = seen_.find(path);
      if (before != seen_.end() && before->second.SameFile(seen)) {
        seen.contents = before->second.contents;
      } else {
        const std::string name = item.path().filename().string();
        if (name == "FILES.BBS" || name == "files.bbs") {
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
        } else {
          seen.contents = testing::ReadFileBytes(item.path());
        }
      }
      found.insert(seen.contents);
      now.emplace(path, std::move(seen));
    }
    seen_ = std::move(now);
    for (const std::string& original : originals_) {
      if (found.count(original) != 0) continue;
      ASSERT_TRUE(ConfirmedRemoval()) << "lost " << original << Where();
      gone_.insert(original);
    }
    for (const std::string& removed : gone_) originals_.erase(removed);
    gone_.clear();
  }

  std::string Where() const { return " after key " + std::to_string(keys_sent_) + ", keys: " + history_; }

  struct Seen {
    off_t size;
    time_t seconds;
    long nanoseconds, change_nanoseconds;
    ino_t inode;
    std::string contents;
    bool SameFile(const Seen& other) const {
      return size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds &&
             change_nanoseconds == other.change_nanoseconds && inode == other.inode;
    }
  };

  TestBoard board_;
  FileServices files_;
  std::map<std::string, Seen> seen_;
  std::mt19937 random_;
  std::set<std::string> originals_, gone_;
  std::vector<std::string> targets_;
  std::vector<std::uint8_t> last_keys_;
  std::string history_;
  int keys_sent_ = 0;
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
