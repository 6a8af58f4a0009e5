// SPDX-License-Identifier: MIT
// The crash test: the real quaylot on a generated board, in a pseudo-terminal, killed
// (SIGKILL, SIGHUP or SIGTERM) at a random instant while it saves a list, sells, hurls
// or copies a file, or cleans the SALE directory. Half the trials that write a list run
// it under strace with each call that writes into a list slowed down, and aim the kill
// at the time the list was written in place, so that many kills land inside that write
// for certain. After each kill:
//   - every list file is its old version or its new one, at once or after the next load
//     of the directories has put a cut write whole from its pending copy;
//   - no pending copy is left after that load;
//   - every data file is whole (its checksum) in its source or its target directory;
//   - no file is under a real name unless it is whole;
//   - no temporary file is left once the directories are loaded again.
// Area B lies on another file system where the machine has one (a tmpfs), so that Hurl
// and Copy into it are copies while Sell into SALE is a rename.
// CRASH_TRIALS trials (default 1,000), CRASH_SEED picks the run (default: the time).
// The counts are printed; the exit code is 1 when a check failed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "list/line_store.h"
#include "list/list_file.h"
#include "console/memory_console.h"
#include "state/program.h"
#include "support/other_file_system.h"
#include "support/pty_child.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quaylot::testing::PtyChild;
using Clock = std::chrono::steady_clock;

constexpr const char* kDirs[] = {"A", "B", "SALE"};
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kDel = "\x1b[3~";
constexpr std::string_view kMenuMarker = "ACTIVE Directories";
// Each call that writes into a list takes this much longer under strace (microseconds).
constexpr const char* kSlowWrites = "inject=pwrite64,pwritev2,ftruncate:delay_exit=20000";

std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash ^ bytes.size();
}

std::string ReadAll(const fs::path& path) { return quaylot::testing::ReadFileBytes(path); }

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Everything that matters on a board: the list files' bytes and the data files' sums.
struct Snapshot {
  std::map<std::string, std::string> lists;               // dir -> FILES.BBS bytes ("" when absent)
  std::map<std::string, std::uint64_t> files;             // "DIR/NAME" -> checksum
  std::vector<std::string> temps;                         // hidden temporary files
  bool operator==(const Snapshot& other) const { return lists == other.lists && files == other.files; }
};

Snapshot Take(const fs::path& drive) {
  Snapshot shot;
  for (const char* dir : kDirs) {
    const fs::path list = drive / dir / "FILES.BBS";
    shot.lists[dir] = fs::exists(list) ? ReadAll(list) : "";
    for (const auto& entry : fs::directory_iterator(drive / dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".quaylot-", 0) == 0) shot.temps.push_back(std::string(dir) + "/" + name);
      if (name == "FILES.BBS" || name[0] == '.' || !entry.is_regular_file()) continue;
      shot.files[std::string(dir) + "/" + name] = Checksum(ReadAll(entry.path()));
    }
  }
  return shot;
}

struct Operation {
  std::string kind;    // save, sell, hurl, copy, clean
  std::string keys;    // sent at once once the directory menu is up
  std::string moved;   // the data file that may go to `target` ("" for none)
  std::string target;  // its target directory
};

std::vector<Operation> Operations() {
  std::vector<Operation> ops;
  const auto downs = [](int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += kDown;
    return keys;
  };
  // Entries A1 (4 KiB), A3 (1 MiB) and A4 (24 MiB: copied in pieces, written to the disk
  // as it goes) stand on lines 2, 4 and 5.
  const std::pair<int, const char*> entries[] = {{1, "A1.ZIP"}, {3, "A3.ZIP"}, {4, "A4.ZIP"}};
  for (const auto& [down, name] : entries) {
    ops.push_back({"sell", "\r" + downs(down) + "sy\x1b", name, "SALE"});
    ops.push_back({"hurl", "\r" + downs(down) + "hC:\\B\r\x1b", name, "B"});
    ops.push_back({"copy", "\r" + downs(down) + "cC:\\B\r\x1b", name, "B"});
  }
  for (int line : {0, 3}) ops.push_back({"save", "\r" + downs(line) + std::string(kDel) + "\x1b", "", ""});
  ops.push_back({"clean", "cy", "", ""});
  return ops;
}

class CrashTest {
 public:
  CrashTest(std::uint64_t seed) : random_(seed) {
    work_ = dir_.Path("work");
    pristine_ = dir_.Path("pristine");
    MakePristine();
  }

  bool Run(int trials);
  // Why B is on the board's own file system, when it is.
  std::string BElsewhere() const { return other_.ok() ? "" : other_.why_not(); }

 private:
  struct Reference {
    Snapshot after;
    double ms = 0;  // from the keys to the end of the operation's output
    // When the board on disk changed first and last, after the keys: most kills aim there.
    double first_change_ms = 0, last_change_ms = 0;
    // When a pending copy of a list's write was there, first and last: the in-place write.
    double first_write_ms = 0, last_write_ms = 0;
  };

  void MakePristine();
  void Restore() const;
  std::vector<std::string> Environment(bool named_temps) const;
  // quaylot, or quaylot under strace with its list writes slowed.
  static std::vector<std::string> Command(bool slow);
  const Reference& ReferenceFor(const Operation& op, bool slow);
  std::size_t PendingCopies() const;
  // Loads every directory's list in this process, as the program's next load would.
  void LoadAll() const;
  // The checks of the data files; false with a line of what failed.
  bool Check(const Operation& op, const Snapshot& after, std::string& failure);
  bool WholeList(const std::string& dir, const std::string& bytes, const Reference& reference) const {
    return bytes == pristine_shot_.lists.at(dir) || bytes == reference.after.lists.at(dir);
  }

  std::string Drive(const std::string& root) const { return root + "/c"; }
  void WriteFile(const fs::path& path, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random_() & 0xff);
    WriteBytes(path, bytes);
  }

  quaylot::testing::TempDir dir_;
  quaylot::testing::OtherFileSystem other_;
  std::string work_, pristine_;
  std::mt19937_64 random_;
  Snapshot pristine_shot_;
  std::set<std::string> sale_listed_;
  std::map<std::pair<std::string, bool>, Reference> references_;

 public:
  // What the trials came to.
  std::map<std::string, int> by_kind, by_signal;
  int before = 0, between = 0, after = 0, temps_found = 0, slowed = 0;
  int inside_writes = 0, repaired = 0;  // killed with a pending copy there; lists put whole by the load
  int cut_lists = 0, lost_files = 0, cut_files = 0, temps_left = 0, pending_left = 0;
};

void CrashTest::MakePristine() {
  const fs::path drive = Drive(pristine_);
  for (const char* dir : kDirs) fs::create_directories(drive / dir);
  WriteBytes(fs::path(pristine_) / "QLT.DAT",
                                     "LISTFILE FILES.BBS\r\nSYSDIR C:\\A\r\nSYSDIR C:\\B\r\nSALEDIR C:\\SALE\r\n");
  const auto entry = [](const std::string& name, const std::string& text) {
    std::string line = name;
    line.resize(13, ' ');
    return line + text + "\r\n";
  };
  const std::pair<const char*, std::size_t> area[] = {{"A1.ZIP", 4096},     {"A2.ZIP", 100000}, {"A3.ZIP", 1 << 20},
                                                      {"A4.ZIP", 24u << 20}, {"A5.ZIP", 300000}, {"A6.ZIP", 16384}};
  std::string list = " Area A: a list long enough that its save takes a moment\r\n";
  for (const auto& [name, size] : area) {
    list += entry(name, "a data file of " + std::to_string(size) + " bytes");
    WriteFile(drive / "A" / name, size);
  }
  for (int i = 0; i < 400; ++i) list += "  | continuation line " + std::to_string(i) + " of the last entry\r\n";
  WriteBytes(drive / "A" / "FILES.BBS", list);

  WriteFile(drive / "B" / "B1.ZIP", 20000);
  WriteBytes(drive / "B" / "FILES.BBS", " Area B\r\n" + entry("B1.ZIP", "already here"));

  std::string sale = " SALE\r\n";
  const std::pair<const char*, std::size_t> sold[] = {{"S1.ZIP", 50000}, {"S2.ZIP", 2u << 20}, {"S3.ZIP", 10000}};
  for (const auto& [name, size] : sold) {
    sale += entry(name, "for sale");
    WriteFile(drive / "SALE" / name, size);
    sale_listed_.insert(std::string("SALE/") + name);
  }
  sale += entry("GONE.ZIP", "missing");
  WriteFile(drive / "SALE" / "KEEP.ZIP", 3000);  // in SALE, but not listed: Clean leaves it
  WriteBytes(drive / "SALE" / "FILES.BBS", sale);
  pristine_shot_ = Take(drive);
}

// A fresh board: lists copied, data files linked (the program never writes into them).
void CrashTest::Restore() const {
  fs::remove_all(work_);
  for (const auto& entry : fs::recursive_directory_iterator(pristine_)) {
    const fs::path to = fs::path(work_) / fs::relative(entry.path(), pristine_);
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else if (entry.path().filename() == "FILES.BBS" || entry.path().filename() == "QLT.DAT") {
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
    } else {
      fs::create_directories(to.parent_path());
      fs::create_hard_link(entry.path(), to);
    }
  }
  if (other_.ok()) other_.Take(Drive(work_) + "/B");
  fs::create_directories(fs::path(work_) / "state");
}

std::vector<std::string> CrashTest::Environment(bool named_temps) const {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "QUAYLOT_DRIVE_C=" + Drive(work_),
                                  "XDG_STATE_HOME=" + work_ + "/state", "HOME=" + work_};
  for (const char* name : {"PATH", "TERMINFO", "TERMINFO_DIRS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  if (named_temps) env.push_back("QUAYLOT_NO_TMPFILE=1");
  return env;
}

// A program's path by PATH (the terminal's child is started with execve).
std::string OnPath(const std::string& name) {
  if (const std::optional<std::string> found = quaylot::testing::FindOnPath(name)) return *found;
  throw std::runtime_error(name + " is not installed (make deps installs it)");
}

std::vector<std::string> CrashTest::Command(bool slow) {
  if (!slow) return {QUAYLOT_BINARY};
  static const std::string strace = OnPath("strace");
  // Only the traced calls stop in strace (seccomp): the rest, a long copy too, runs at its speed.
  return {strace, "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64,pwritev2,ftruncate", "-e", kSlowWrites,
          QUAYLOT_BINARY};
}

std::size_t CrashTest::PendingCopies() const {
  const fs::path dir = fs::path(work_) / "state/quaylot/pending";
  std::error_code error;
  std::size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(dir, error)) copies += entry.path().filename().string()[0] != '.';
  return copies;
}

const CrashTest::Reference& CrashTest::ReferenceFor(const Operation& op, bool slow) {
  if (auto found = references_.find({op.keys, slow}); found != references_.end()) return found->second;
  Restore();
  Reference reference;
  {
    // Under hidden names, so that the directories show when writing starts.
    PtyChild child(Command(slow), work_, Environment(true));
    if (!child.ReadBurst(kMenuMarker, std::chrono::milliseconds(30)).complete) {
      throw std::runtime_error("quaylot showed no directory menu");
    }
    // Keys typed ahead are handled before the screen is painted, so an operation may
    // show nothing at all: it is over when every key has been read and neither the disk
    // nor the screen has changed for a while.
    const auto stamp = [this] {
      std::string text;
      for (const char* dir : kDirs) {
        struct stat st {};
        stat((Drive(work_) + "/" + dir).c_str(), &st);
        text += std::to_string(st.st_mtim.tv_nsec) + std::to_string(st.st_mtim.tv_sec);
        stat((Drive(work_) + "/" + dir + "/FILES.BBS").c_str(), &st);
        text += std::to_string(st.st_mtim.tv_nsec) + std::to_string(st.st_size);
      }
      return text;
    };
    const Clock::time_point sent = Clock::now();
    const auto since = [&sent] { return std::chrono::duration<double, std::milli>(Clock::now() - sent).count(); };
    std::string last = stamp();
    double last_activity = 0;
    child.Send(op.keys);
    for (;;) {
      const bool output = child.Drain(std::chrono::microseconds(100)) > 0;
      const std::string now = stamp();
      const bool changed = now != last;
      if (changed) {
        if (reference.first_change_ms == 0) reference.first_change_ms = since();
        reference.last_change_ms = since();
        last = now;
      }
      if (PendingCopies() > 0) {
        if (reference.first_write_ms == 0) reference.first_write_ms = since();
        reference.last_write_ms = since();
      }
      if (output || changed || child.Unread() > 0) last_activity = since();
      if (since() - last_activity > 300) break;
      if (since() > 10000) throw std::runtime_error("the " + op.kind + " did not end: " + op.keys);
    }
    reference.ms = last_activity;
    if (std::getenv("CRASH_VERBOSE") != nullptr) {  // the timings the kills aim at
      std::fprintf(stderr, "%s %s: %.1f ms, the disk changed from %.1f to %.1f ms\n", op.kind.c_str(),
                   op.moved.c_str(), reference.ms, reference.first_change_ms, reference.last_change_ms);
      std::fprintf(stderr, "  a list written in place from %.1f to %.1f ms%s\n", reference.first_write_ms,
                   reference.last_write_ms, slow ? " (slowed)" : "");
    }
    child.Send("q");
    if (child.Finish() != 0) throw std::runtime_error("quaylot did not end after the " + op.kind);
  }
  reference.after = Take(Drive(work_));
  return references_[{op.keys, slow}] = reference;
}

void CrashTest::LoadAll() const {
  setenv("QUAYLOT_DRIVE_C", Drive(work_).c_str(), 1);
  // Where the killed program kept the pending copies of its writes.
  setenv("XDG_STATE_HOME", (work_ + "/state").c_str(), 1);
  quaylot::MemoryConsole console;
  quaylot::Program program(console);
  program.Settings.ListFileName = "FILES.BBS";
  quaylot::AllocateLineStore(program);
  for (const char* dir : kDirs) {
    std::string line = std::string("C:\\") + dir;
    line.resize(40, ' ');
    quaylot::StoreLine(program, line + "  ", 1);
    program.ListView.Current = 1;
    quaylot::LoadList(program);
  }
}

bool CrashTest::Check(const Operation& op, const Snapshot& now, std::string& failure) {
  bool ok = true;
  const auto fail = [&](int& counter, const std::string& what) {
    ++counter;
    if (failure.empty()) failure = what;
    ok = false;
  };
  for (const auto& [path, sum] : pristine_shot_.files) {
    if (op.kind == "clean" && sale_listed_.count(path) != 0) continue;  // Clean deletes these
    const std::string name = path.substr(path.find('/') + 1);
    bool whole = false;
    for (const std::string& dir : {path.substr(0, path.find('/')), op.moved == name ? op.target : std::string()}) {
      const auto found = now.files.find(dir + "/" + name);
      whole = whole || (found != now.files.end() && found->second == sum);
    }
    if (!whole) fail(lost_files, path + " is whole nowhere");
  }
  for (const auto& [path, sum] : now.files) {
    const std::string name = path.substr(path.find('/') + 1);
    bool known = false;
    for (const auto& [old_path, old_sum] : pristine_shot_.files) {
      known = known || (old_path.substr(old_path.find('/') + 1) == name && old_sum == sum);
    }
    if (!known) fail(cut_files, path + " is under its name but not whole");
  }
  return ok;
}

bool CrashTest::Run(int trials) {
  const std::vector<Operation> ops = Operations();
  const int signals[] = {SIGKILL, SIGKILL, SIGKILL, SIGHUP, SIGTERM};
  bool all_ok = true;
  for (int trial = 0; trial < trials; ++trial) {
    const Operation& op = ops[random_() % ops.size()];
    const bool slow = op.kind != "copy" && random_() % 2 == 0;  // a copy writes no list
    const Reference& reference = ReferenceFor(op, slow);
    const int signal = signals[random_() % std::size(signals)];
    const bool named_temps = random_() % 2 == 0;
    // Mostly while the disk changes (slowed: while a list is written in place); else
    // anywhere from the keys to just past the end.
    const unsigned aim = random_() % 10;
    double wait_ms = std::uniform_real_distribution<double>(0, reference.ms * 1.1)(random_);
    if (slow && aim < 8 && reference.last_write_ms > 0) {
      wait_ms = std::uniform_real_distribution<double>(reference.first_write_ms, reference.last_write_ms)(random_);
    } else if (aim < 7 && reference.last_change_ms > 0) {
      wait_ms = std::uniform_real_distribution<double>(std::max(0.0, reference.first_change_ms - 1),
                                                       reference.last_change_ms + 1)(random_);
    }
    Restore();
    {
      PtyChild child(Command(slow), work_, Environment(named_temps));
      if (!child.ReadBurst(kMenuMarker, std::chrono::milliseconds(30)).complete) {
        std::fprintf(stderr, "trial %d: quaylot showed no directory menu\n", trial);
        return false;
      }
      child.Send(op.keys);
      child.Drain(std::chrono::microseconds(static_cast<long long>(wait_ms * 1000)));
      // Under strace the signal goes to quaylot itself.
      if (child.KillAndWait(signal, true, slow ? child.FirstChild() : -1) == -1) {
        std::fprintf(stderr, "trial %d: quaylot did not end after signal %d\n", trial, signal);
        return false;
      }
    }
    ++by_kind[op.kind];
    ++by_signal[signal == SIGKILL ? "SIGKILL" : signal == SIGHUP ? "SIGHUP" : "SIGTERM"];
    slowed += slow;
    const Snapshot now = Take(Drive(work_));
    temps_found += static_cast<int>(now.temps.size());
    inside_writes += PendingCopies() > 0;
    if (now == pristine_shot_) {
      ++before;
    } else if (now == reference.after) {
      ++after;
    } else {
      ++between;
    }
    std::string failure;
    bool ok = Check(op, now, failure);
    LoadAll();
    const Snapshot loaded = Take(Drive(work_));
    const auto fail = [&](int& counter, const std::string& what) {
      ++counter;
      ok = false;
      if (failure.empty()) failure = what;
    };
    for (const auto& [dir, bytes] : now.lists) {
      const std::string& later = loaded.lists.at(dir);
      if (!WholeList(dir, later, reference)) {
        fail(cut_lists, dir + "/FILES.BBS is neither its old nor its new version after the next load (" +
                            std::to_string(later.size()) + " bytes; " + std::to_string(bytes.size()) + " at the kill)");
      } else if (!WholeList(dir, bytes, reference)) {
        ++repaired;
      }
    }
    if (PendingCopies() > 0) fail(pending_left, "a pending copy is still there after the next load");
    if (!loaded.temps.empty()) fail(temps_left, loaded.temps.front() + " is still there after the next load");
    if (!ok) {
      all_ok = false;
      std::fprintf(stderr, "trial %d (%s%s, signal %d after %.2f ms, %s temporary files): %s\n", trial,
                   op.kind.c_str(), slow ? ", slowed" : "", signal, wait_ms, named_temps ? "named" : "unnamed",
                   failure.c_str());
    }
  }
  return all_ok;
}

}  // namespace

int main() {
  const char* trials_text = std::getenv("CRASH_TRIALS");
  const int trials = trials_text != nullptr && *trials_text != '\0' ? std::atoi(trials_text) : 1000;
  const char* seed_text = std::getenv("CRASH_SEED");
  const std::uint64_t seed = seed_text != nullptr && *seed_text != '\0'
                                 ? std::strtoull(seed_text, nullptr, 10)
                                 : static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
  // Kills of our own children must not end this program with them.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    CrashTest test(seed);
    const Clock::time_point start = Clock::now();
    const bool ok = test.Run(trials);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("crash test: %d trials in %.0f s (CRASH_SEED=%llu)\n", trials, seconds,
                static_cast<unsigned long long>(seed));
    const std::string same_disk = test.BElsewhere();
    std::printf("  Sell is a rename; %s\n", same_disk.empty() ? "Hurl and Copy write to another file system"
                                                               : ("so is Hurl, B being on the same disk: " + same_disk).c_str());
    std::printf("  operations:");
    for (const auto& [kind, count] : test.by_kind) std::printf(" %s %d", kind.c_str(), count);
    std::printf("\n  signals:");
    for (const auto& [name, count] : test.by_signal) std::printf(" %s %d", name.c_str(), count);
    std::printf("\n  killed before the change %d, in its middle %d, after it %d\n", test.before, test.between,
                test.after);
    std::printf("  slowed under strace %d; killed inside a list's write (its pending copy there) %d, lists put whole "
                "by the next load %d, pending copies left after it %d\n",
                test.slowed, test.inside_writes, test.repaired, test.pending_left);
    std::printf("  temporary files found after a kill %d, left after the next load %d\n", test.temps_found,
                test.temps_left);
    std::printf("  cut lists %d, lost files %d, cut files under a real name %d\n", test.cut_lists, test.lost_files,
                test.cut_files);
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "crash test: %s\n", error.what());
    return 1;
  }
}
