// SPDX-License-Identifier: MIT
// The key storm's second writer: a process of its own that writes the storm's board the
// ways a sysop's other programs do, at random (seeded) moments, while Quaylot runs on it.
//
//   storm_writer BOARD SEED LOG CONTROL_FD
//
// Each write appends one line (a file entry, with its upload now and then, or a free-text
// line) with a token of its own, by each kind of writer in turn:
//   lockf        opens with O_APPEND, takes lockf, writes, closes (never asks whether
//                the name still leads to the file it locked)
//   lockf-inode  the same, but opens again when the name leads elsewhere once locked
//   flock        flock(1) around a shell's `>>`
//   append       a shell's `>>`, no lock at all
//   open         keeps one list open across many writes, each under lockf
// and now and then
//   replace      locks the list, writes it anew with one line of its own put in
//                anywhere, and renames that over the list (as an editor does)
//   config       rewrites QLT.DAT (temporary file and rename) with an area added (its
//                directory made first) or removed (its directory left as it is)
// Every write is logged to LOG once it is done, one line each: "KIND SERIAL FORM DIR
// SEEN FILE SIZE" (FORM is entry or text; SEEN is "unlinked" when the file written to
// had no name any more, as when a list was renamed over it meanwhile, "renamed" when the
// list's name led to another file after the write than before it, else "-"; FILE and
// SIZE are those of the file written to, right after the write: its inode and birth time,
// as inode numbers are given again at once), or "config +DIR" / "config -DIR".
//
// Between writes it reads its control socket: "p" pauses it (it answers "p" there, with
// no write under way), "r" resumes it, and the socket's end ends it (exit code 0). Any
// failure of its own ends it with a message and exit code 2.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/whole_fd.h"
#include "writer_token.h"

extern char** environ;

namespace {

using quaylot::testing::WriterToken;

// A list the writer would make longer than this is left alone: Quaylot refuses a list of
// more than 512 lines, and the storm's own keys add lines too.
constexpr int kRoomyList = 300;
// The kept-open list is put down and another one taken after this many writes.
constexpr int kWritesPerOpening = 6;
constexpr const char* kAreaPool[] = {"a1", "a2", "a3", "a4", "x1", "x2", "x3"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "storm_writer: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  if (!quaylot::testing::WriteAll(fd, bytes)) Fail("cannot write " + what);
}

std::string ReadAll(int fd, const std::string& what) {
  std::string bytes;
  if (!quaylot::testing::ReadAll(fd, bytes)) Fail("cannot read " + what);
  return bytes;
}

// Lines of the file at `path` (0 when there is none).
int CountLines(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    Fail("cannot open " + path);
  }
  const std::string bytes = ReadAll(fd, path);
  close(fd);
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

void LockWhole(int fd, int how, const std::string& what) {
  if (!quaylot::testing::LockWhole(fd, how)) Fail("cannot lock " + what);
}

// The file a write went into, right after it.
struct Written {
  std::string file = "none";  // inode@birth
  unsigned long long size = 0;
};

Written StatOf(int dir_fd, const char* path, int flags) {
  struct statx st {};
  if (statx(dir_fd, path, flags, STATX_INO | STATX_SIZE | STATX_BTIME, &st) != 0) return {};
  return Written{std::to_string(st.stx_ino) + "@" + std::to_string(st.stx_btime.tv_sec) + "." +
                     std::to_string(st.stx_btime.tv_nsec),
                 st.stx_size};
}
Written StatOf(const std::string& path) { return StatOf(AT_FDCWD, path.c_str(), 0); }
Written StatOf(int fd) { return StatOf(fd, "", AT_EMPTY_PATH); }

bool Unlinked(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_nlink == 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Runs a program found in PATH and waits for it; the line it writes goes as an argument,
// never through a shell's parsing.
void RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
    errno = error;
    Fail("cannot start " + args[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for " + args[0]);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = 0;
    Fail(args[0] + " failed for " + args.back());
  }
}

const char* const kShellAppend = "printf '%s\\r\\n' \"$1\" >> \"$2\"";

class Writer {
 public:
  Writer(std::string board, unsigned seed, int log, int control)
      : board_(std::move(board)), random_(seed * 7919u + 17u), log_(log), control_(control) {
    active_ = {"a1", "a2", "a3", "a4"};
  }

  void Run() {
    for (;;) {
      pollfd wait{control_, POLLIN, 0};
      const int ready = poll(&wait, 1, NextPause());
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) Fail("cannot poll the control socket");
      if (ready > 0 && !Obey()) return;
      if (ready == 0) WriteOnce();
    }
  }

 private:
  // Mostly close together, now and then after a while, so that writes fall both inside
  // and between Quaylot's reads and writes.
  int NextPause() {
    const unsigned pick = random_() % 100;
    if (pick < 60) return static_cast<int>(random_() % 3);
    if (pick < 90) return 2 + static_cast<int>(random_() % 8);
    return 10 + static_cast<int>(random_() % 40);
  }

  // False when the storm has ended.
  bool Obey() {
    for (;;) {
      char command = 0;
      const ssize_t n = read(control_, &command, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read the control socket");
      if (n == 0) return false;
      if (command == 'r') return true;
      if (command == 'p') WriteAll(control_, "p", "the control socket");
    }
  }

  std::string ListPath(const std::string& dir) const { return board_ + "/" + dir + "/FILES.BBS"; }

  // A list of the board as QLT.DAT names it now (or SALE) with room for another line,
  // other than `avoid`; empty when there is none.
  std::string RoomyList(const std::string& avoid = "") {
    std::vector<std::string> dirs = active_;
    dirs.push_back("sale");
    std::shuffle(dirs.begin(), dirs.end(), random_);
    for (const std::string& dir : dirs) {
      if (dir != avoid && CountLines(ListPath(dir)) < kRoomyList) return dir;
    }
    return "";
  }

  struct Line {
    unsigned serial;
    bool entry;
    std::string text;  // without its line end
  };

  // An entry (its upload made first, two times in three, as an upload processor would)
  // or a free-text line of one of the forms a list holds.
  Line NextLine(const std::string& dir) {
    Line line{next_serial_++, random_() % 2 == 0, ""};
    const std::string token = WriterToken(line.serial);
    if (line.entry) {
      std::string name = WriterToken(line.serial).substr(1, 7);
      name = "W" + name + ".ZIP";
      if (random_() % 3 != 0) Upload(dir + "/" + name, token);
      name.resize(13, ' ');
      line.text = name + "upload " + token + (random_() % 2 ? " for the board" : "");
      return line;
    }
    switch (random_() % 4) {
      case 0: line.text = " note " + token + " from the upload processor"; break;
      case 1: line.text = std::string(29, ' ') + "| " + token + " more about it"; break;
      case 2: line.text = "-- " + token + " --"; break;
      default: line.text = "+ " + token; break;
    }
    return line;
  }

  void Upload(const std::string& relative, const std::string& token) {
    const std::string path = board_ + "/" + relative;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) return;
      Fail("cannot make " + path);
    }
    WriteAll(fd, "second writer upload " + token + "\r\n", path);
    close(fd);
  }

  void Log(const std::string& record) { WriteAll(log_, record + "\n", "the log"); }
  void Logged(const char* kind, const Line& line, const std::string& dir, const char* seen, Written file) {
    Log(std::string(kind) + " " + std::to_string(line.serial) + (line.entry ? " entry " : " text ") + dir + " " + seen +
        " " + file.file + " " + std::to_string(file.size));
  }

  void WriteOnce() {
    const unsigned turn = turn_++;
    if (turn % 23 == 22) return Reconfigure();
    if (turn % 8 == 7) return Replace();
    switch (appends_++ % 5) {
      case 0: return AppendLocked(false);
      case 1: return AppendLocked(true);
      case 2: return AppendByShell(true);
      case 3: return AppendByShell(false);
      default: return AppendKeptOpen();
    }
  }

  void AppendLocked(bool recheck) {
    const std::string dir = RoomyList();
    if (dir.empty()) return;
    const Line line = NextLine(dir);
    const std::string path = ListPath(dir);
    bool unlinked = false;
    Written file;
    for (;;) {
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) Fail("cannot open " + path);
      LockWhole(fd, F_LOCK, path);
      if (recheck && !SameFile(fd, path)) {
        close(fd);
        continue;
      }
      unlinked = Unlinked(fd);
      WriteAll(fd, line.text + "\r\n", path);
      file = StatOf(fd);
      close(fd);
      break;
    }
    Logged(recheck ? "lockf-inode" : "lockf", line, dir, unlinked ? "unlinked" : "-", file);
  }

  void AppendByShell(bool locked) {
    const std::string dir = RoomyList();
    if (dir.empty()) return;
    const Line line = NextLine(dir);
    const std::string path = ListPath(dir);
    std::vector<std::string> args = {"sh", "-c", kShellAppend, "sh", line.text, path};
    if (locked) args.insert(args.begin(), {"flock", path});
    const std::string before = StatOf(path).file;
    RunProgram(args);
    const Written file = StatOf(path);
    Logged(locked ? "flock" : "append", line, dir, before != "none" && file.file != before ? "renamed" : "-", file);
  }

  void AppendKeptOpen() {
    if (held_ >= 0 && (held_writes_ >= kWritesPerOpening || CountLines(ListPath(held_dir_)) >= kRoomyList)) PutDown();
    if (held_ < 0) {
      held_dir_ = RoomyList();
      if (held_dir_.empty()) return;
      const std::string path = ListPath(held_dir_);
      held_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (held_ < 0) Fail("cannot open " + path);
      held_writes_ = 0;
    }
    const Line line = NextLine(held_dir_);
    LockWhole(held_, F_LOCK, held_dir_);
    const bool unlinked = Unlinked(held_);
    WriteAll(held_, line.text + "\r\n", held_dir_);
    const Written file = StatOf(held_);
    LockWhole(held_, F_ULOCK, held_dir_);
    ++held_writes_;
    Logged("open", line, held_dir_, unlinked ? "unlinked" : "-", file);
  }

  void PutDown() {
    if (held_ >= 0) close(held_);
    held_ = -1;
    held_dir_.clear();
  }

  void Replace() {
    // Never the list kept open: replacing it would cut that writer off by itself.
    const std::string dir = RoomyList(held_dir_);
    if (dir.empty()) return;
    const std::string path = ListPath(dir);
    int fd = -1;
    for (;;) {
      fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) return;  // no list yet: nothing to edit
      if (fd < 0) Fail("cannot open " + path);
      LockWhole(fd, F_LOCK, path);
      if (SameFile(fd, path)) break;
      close(fd);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) Fail("cannot stat " + path);
    const std::string old = ReadAll(fd, path);
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < old.size();) {
      std::size_t end = old.find('\n', from);
      end = end == std::string::npos ? old.size() : end + 1;
      lines.push_back(old.substr(from, end - from));
      from = end;
    }
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\r\n";
    const Line line = NextLine(dir);
    lines.insert(lines.begin() + static_cast<long>(random_() % (lines.size() + 1)), line.text + "\r\n");
    std::string text;
    for (const std::string& each : lines) text += each;

    const std::string temp = board_ + "/" + dir + "/.FILES.BBS.edit";
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
    if (out < 0) Fail("cannot make " + temp);
    WriteAll(out, text, temp);
    if (fsync(out) != 0) Fail("cannot flush " + temp);
    close(out);
    if (rename(temp.c_str(), path.c_str()) != 0) Fail("cannot rename " + temp);
    close(fd);
    Logged("replace", line, dir, "-", StatOf(path));
  }

  void Reconfigure() {
    std::vector<std::string> idle;
    for (const char* dir : kAreaPool) {
      if (std::find(active_.begin(), active_.end(), dir) == active_.end()) idle.emplace_back(dir);
    }
    std::string change;
    if (active_.size() > 1 && (idle.empty() || random_() % 2 == 0)) {
      const auto gone = active_.begin() + static_cast<long>(random_() % active_.size());
      change = "-" + *gone;
      if (*gone == held_dir_) PutDown();
      active_.erase(gone);
    } else {
      const std::string dir = idle[random_() % idle.size()];
      const std::string path = board_ + "/" + dir;
      if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make " + path);
      active_.push_back(dir);
      change = "+" + dir;
    }
    std::string config = "LISTFILE FILES.BBS\r\n";
    for (const char* dir : kAreaPool) {
      if (std::find(active_.begin(), active_.end(), dir) != active_.end()) {
        config += "SYSDIR " + board_ + "/" + dir + "\r\n";
      }
    }
    config += "SALEDIR " + board_ + "/sale\r\n";
    const std::string temp = board_ + "/QLT.DAT.new", path = board_ + "/QLT.DAT";
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) Fail("cannot make " + temp);
    WriteAll(out, config, temp);
    if (fsync(out) != 0) Fail("cannot flush " + temp);
    close(out);
    if (rename(temp.c_str(), path.c_str()) != 0) Fail("cannot rename " + temp);
    Log("config " + change);
  }

  std::string board_;
  std::mt19937 random_;
  int log_, control_;
  std::vector<std::string> active_;
  unsigned next_serial_ = 1, turn_ = 0, appends_ = 0;
  int held_ = -1, held_writes_ = 0;
  std::string held_dir_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: storm_writer BOARD SEED LOG CONTROL_FD\n");
    return 2;
  }
  // A storm that has gone shows as the end of the control socket, never as a signal.
  signal(SIGPIPE, SIG_IGN);
  const int log = open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) Fail(std::string("cannot open ") + argv[3]);
  Writer writer(argv[1], static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), log, std::atoi(argv[4]));
  writer.Run();
  return 0;
}
