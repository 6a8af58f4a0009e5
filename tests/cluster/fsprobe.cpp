// SPDX-License-Identifier: MIT
// fsprobe: file operations one line at a time, so that a script can interleave what two
// processes on two nodes do to one shared file and see each result as it happens.
//
// Reads commands from standard input, one a line, and answers each with one line:
// "ok ..." or "err ERRNO-NAME ...". Descriptors are kept under names of the script's
// choosing, so that a descriptor opened before another node's change can be asked after it.
//
//   open NAME PATH FLAGS      FLAGS: r, w or rw, and any of append, creat, trunc (comma list)
//   close NAME
//   lock NAME KIND try|wait   KIND: posix (F_SETLK), lockf, ofd (F_OFD_SETLK), flock
//   unlock NAME KIND
//   getlk NAME                F_GETLK for a write lock on the whole file
//   read NAME                 the whole file through the descriptor (pread from 0)
//   readpath PATH             open, read, close
//   fstat NAME | stat PATH    size, inode, link count
//   rewrite NAME TEXT         in place: pwrite at 0, ftruncate to the length, fsync
//   overwrite NAME TEXT       pwrite at 0 and fsync, no cut
//   truncate NAME SIZE        ftruncate and fsync
//   write NAME TEXT           write(2) at the descriptor's offset (the end, for append)
//   replace PATH TEXT         a new file PATH.fsprobe-new, fsynced, renamed over PATH
//   appendpath PATH TEXT      open O_WRONLY|O_APPEND, write, close: what a shell's >> does
//   waitsize NAME SIZE MS     polls fstat until the size is SIZE; the milliseconds it took
//   waitstat PATH SIZE MS     the same with stat on the path
//   waitread NAME TEXT MS     polls pread until the content is TEXT
// Writes and waits also answer at=MICROSECONDS, the wall clock when they were done.
//   lease NAME rd|wr|un       F_SETLEASE
//   getlease NAME             F_GETLEASE, and how many lease breaks (SIGIO) came
//   statfs PATH               f_type
//   whoami                    host name and pid
//   sleep MS
//   at MICROSECONDS COMMAND   waits for that wall-clock instant (as in at=), then runs COMMAND:
//                             two probes on two nodes act within microseconds of each other
//
// TEXT is the rest of the line; \n in it stands for a line end and \\ for a backslash.
// Contents are printed the same way, after their length.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/whole_fd.h"

namespace {

using Clock = std::chrono::steady_clock;
using quaylot::testing::ReadAll;
using quaylot::testing::WriteAll;

// A lease is broken by SIGIO to its holder; counted here, shown by getlease.
std::atomic<int> lease_breaks{0};
extern "C" void CountLeaseBreak(int) { lease_breaks.fetch_add(1); }

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Escape(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Error(int error) {
  const char* name = strerrorname_np(error);
  return std::string("err ") + (name != nullptr ? name : std::to_string(error));
}

// Wall-clock microseconds, to compare when one node finished a write with when the other
// node first saw it (both nodes share this machine's clock).
std::string At() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return " at=" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}


std::string StatLine(const struct stat& st) {
  std::ostringstream line;
  line << "ok size=" << st.st_size << " ino=" << st.st_ino << " nlink=" << st.st_nlink;
  return line.str();
}

class Session {
 public:
  std::string Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty() || command[0] == '#') return "ok";
    if (command == "open") return Open(words);
    if (command == "whoami") return Whoami();
    if (command == "sleep") {
      long ms = 0;
      words >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return "ok";
    }
    if (command == "at") {
      long long micros = 0;
      words >> micros;
      std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::microseconds(micros)));
      std::string rest;
      std::getline(words >> std::ws, rest);
      return Run(rest);
    }
    if (command == "readpath" || command == "stat" || command == "replace" ||
        command == "waitstat" || command == "statfs" || command == "appendpath") {
      return OnPath(command, words);
    }
    std::string name;
    words >> name;
    auto found = fds_.find(name);
    if (found == fds_.end()) return "err usage: no descriptor named '" + name + "'";
    return OnDescriptor(command, found->second, words);
  }

 private:
  std::string Open(std::istringstream& words) {
    std::string name, path, flags_text;
    words >> name >> path >> flags_text;
    int flags = O_CLOEXEC;
    std::istringstream list(flags_text);
    std::string flag;
    while (std::getline(list, flag, ',')) {
      if (flag == "r") flags |= O_RDONLY;
      else if (flag == "w") flags |= O_WRONLY;
      else if (flag == "rw") flags |= O_RDWR;
      else if (flag == "append") flags |= O_APPEND;
      else if (flag == "creat") flags |= O_CREAT;
      else if (flag == "trunc") flags |= O_TRUNC;
      else return "err usage: unknown open flag '" + flag + "'";
    }
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return Error(errno);
    if (auto old = fds_.find(name); old != fds_.end()) close(old->second);
    fds_[name] = fd;
    return "ok";
  }

  static std::string Whoami() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string("ok host=") + host + " pid=" + std::to_string(getpid());
  }

  static std::string Rest(std::istringstream& words) {
    std::string rest;
    std::getline(words >> std::ws, rest);
    return Unescape(rest);
  }

  static std::string OnPath(const std::string& command, std::istringstream& words) {
    std::string path;
    words >> path;
    if (command == "readpath") {
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return Error(errno);
      std::string content;
      bool read_ok = ReadAll(fd, content);
      int error = errno;
      close(fd);
      if (!read_ok) return Error(error);
      return "ok " + std::to_string(content.size()) + " " + Escape(content);
    }
    if (command == "stat") {
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) return Error(errno);
      return StatLine(st);
    }
    if (command == "statfs") {
      struct statfs fs {};
      if (statfs(path.c_str(), &fs) != 0) return Error(errno);
      std::ostringstream line;
      line << "ok type=0x" << std::hex << static_cast<unsigned long>(fs.f_type);
      return line.str();
    }
    if (command == "appendpath") {
      const std::string text = Rest(words);
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) return Error(errno);
      const bool written = WriteAll(fd, text);
      const int error = errno;
      if (close(fd) != 0 && written) return Error(errno);
      return written ? "ok" + At() : Error(error);
    }
    if (command == "replace") {
      std::string text = Rest(words);
      std::string temporary = path + ".fsprobe-new";
      int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return Error(errno);
      bool written = WriteAll(fd, text) && fsync(fd) == 0;
      int error = errno;
      close(fd);
      if (!written) return Error(error);
      if (rename(temporary.c_str(), path.c_str()) != 0) return Error(errno);
      return "ok" + At();
    }
    // waitstat PATH SIZE MS
    long long size = 0, ms = 0;
    words >> size >> ms;
    auto start = Clock::now();
    struct stat st {};
    for (;;) {
      int result = stat(path.c_str(), &st);
      if (result == 0 && st.st_size == size) {
        return "ok " + std::to_string(MillisecondsSince(start)) + At();
      }
      if (MillisecondsSince(start) >= ms) {
        return result == 0 ? "err timeout size=" + std::to_string(st.st_size) : Error(errno);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  std::string OnDescriptor(const std::string& command, int fd, std::istringstream& words) {
    if (command == "close") {
      for (auto it = fds_.begin(); it != fds_.end(); ++it) {
        if (it->second == fd) {
          fds_.erase(it);
          break;
        }
      }
      return close(fd) == 0 ? "ok" : Error(errno);
    }
    if (command == "lock" || command == "unlock") {
      std::string kind, mode;
      words >> kind >> mode;
      return Lock(fd, kind, command == "lock", mode == "wait");
    }
    if (command == "getlk") {
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fcntl(fd, F_GETLK, &lock) != 0) return Error(errno);
      if (lock.l_type == F_UNLCK) return "ok unlocked";
      return "ok locked pid=" + std::to_string(lock.l_pid);
    }
    if (command == "read") {
      std::string content;
      if (!ReadAll(fd, content)) return Error(errno);
      return "ok " + std::to_string(content.size()) + " " + Escape(content);
    }
    if (command == "fstat") {
      struct stat st {};
      if (fstat(fd, &st) != 0) return Error(errno);
      return StatLine(st);
    }
    if (command == "rewrite") {
      std::string text = Rest(words);
      if (!WriteAll(fd, text, 0)) return Error(errno);
      if (ftruncate(fd, static_cast<off_t>(text.size())) != 0) return Error(errno);
      if (fsync(fd) != 0) return Error(errno);
      return "ok" + At();
    }
    if (command == "overwrite") {
      std::string text = Rest(words);
      if (!WriteAll(fd, text, 0)) return Error(errno);
      return fsync(fd) == 0 ? "ok" + At() : Error(errno);
    }
    if (command == "truncate") {
      long long size = 0;
      words >> size;
      if (ftruncate(fd, static_cast<off_t>(size)) != 0) return Error(errno);
      return fsync(fd) == 0 ? "ok" + At() : Error(errno);
    }
    if (command == "write") {
      return WriteAll(fd, Rest(words)) ? "ok" + At() : Error(errno);
    }
    if (command == "fsync") return fsync(fd) == 0 ? "ok" : Error(errno);
    if (command == "waitsize" || command == "waitread") return Wait(command, fd, words);
    if (command == "lease") {
      std::string type;
      words >> type;
      int value = type == "rd" ? F_RDLCK : type == "wr" ? F_WRLCK : F_UNLCK;
      return fcntl(fd, F_SETLEASE, value) == 0 ? "ok" : Error(errno);
    }
    if (command == "getlease") {
      int value = fcntl(fd, F_GETLEASE);
      if (value < 0) return Error(errno);
      return std::string("ok ") + (value == F_RDLCK ? "rd" : value == F_WRLCK ? "wr" : "none") +
             " breaks=" + std::to_string(lease_breaks.load());
    }
    return "err usage: unknown command '" + command + "'";
  }

  static std::string Lock(int fd, const std::string& kind, bool take, bool wait) {
    int result = -1;
    if (kind == "flock") {
      result = flock(fd, take ? (LOCK_EX | (wait ? 0 : LOCK_NB)) : LOCK_UN);
    } else if (kind == "lockf") {
      result = lockf(fd, take ? (wait ? F_LOCK : F_TLOCK) : F_ULOCK, 0);
    } else if (kind == "posix" || kind == "ofd") {
      struct flock lock {};
      lock.l_type = static_cast<short>(take ? F_WRLCK : F_UNLCK);
      lock.l_whence = SEEK_SET;
      int op = kind == "ofd" ? (wait ? F_OFD_SETLKW : F_OFD_SETLK) : (wait ? F_SETLKW : F_SETLK);
      result = fcntl(fd, op, &lock);
    } else {
      return "err usage: unknown lock kind '" + kind + "'";
    }
    return result == 0 ? "ok" : Error(errno);
  }

  static std::string Wait(const std::string& command, int fd, std::istringstream& words) {
    long long size = 0;
    std::string text;
    if (command == "waitsize") {
      words >> size;
    } else {
      words >> text;
      text = Unescape(text);
    }
    long long ms = 0;
    words >> ms;
    auto start = Clock::now();
    for (;;) {
      struct stat st {};
      std::string content;
      bool done = false;
      if (command == "waitsize") {
        if (fstat(fd, &st) != 0) return Error(errno);
        done = st.st_size == size;
      } else {
        if (!ReadAll(fd, content)) return Error(errno);
        done = content == text;
      }
      if (done) return "ok " + std::to_string(MillisecondsSince(start)) + At();
      if (MillisecondsSince(start) >= ms) {
        return command == "waitsize" ? "err timeout size=" + std::to_string(st.st_size)
                                     : "err timeout " + Escape(content);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  std::map<std::string, int> fds_;
};

}  // namespace

int main() {
  std::signal(SIGIO, CountLeaseBreak);
  Session session;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    std::cout << session.Run(line) << std::endl;
  }
  return 0;
}
