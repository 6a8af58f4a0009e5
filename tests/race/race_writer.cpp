// SPDX-License-Identifier: MIT
// The other programs of a live board that write a list file, as the race suite runs
// them against Quaylot: each reads the lines to write from standard input, one per
// line, and writes each at once, the way its kind of program does:
//
//   lockf          open O_APPEND, lockf(F_LOCK), write, close; no check that the path
//                  still names the file it locked (most upload processors)
//   lockf-recheck  the same, but opens again when the path names another file after the
//                  lock (stat against fstat)
//   keep-open      opens the list once and keeps it open; each line under lockf
//   editor         lockf on the list, reads it, writes the list with the line added to a
//                  file beside it and renames that over the list, then lets the lock go
//
// Each line is a new upload: all but keep-open open the list anew for it. For each line
// it prints "done WRITE_NS" (the CLOCK_MONOTONIC instant of the write) or "fail TEXT",
// and flushes; "ready" first, once the list is open where it is kept open.
// usage: race_writer KIND LIST
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "support/whole_fd.h"

namespace {

constexpr int kOpenAttempts = 200;  // a list replaced under us (ESTALE, ENOENT): open again

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what + ": " + std::strerror(errno)}; }

int OpenList(const std::string& path, int flags) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) return fd;
    if ((errno != ENOENT && errno != ESTALE) || attempt == kOpenAttempts) Fail("open " + path);
    usleep(1000);
  }
}

void WriteAll(int fd, std::string_view bytes) {
  if (!quaylot::testing::WriteAll(fd, bytes)) Fail("write");
}

// The whole file from its start, as lockf(F_LOCK, 0) locks from the offset to the end.
void LockWhole(int fd) {
  if (!quaylot::testing::LockWhole(fd, F_LOCK)) Fail("lockf");
}

bool StillNamed(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

long long AppendLocked(const std::string& path, std::string_view line, bool recheck) {
  for (int attempt = 0;; ++attempt) {
    const int fd = OpenList(path, O_WRONLY | O_APPEND);
    LockWhole(fd);
    if (recheck && !StillNamed(fd, path) && attempt < kOpenAttempts) {
      close(fd);
      continue;
    }
    const long long at = MonotonicNs();
    WriteAll(fd, line);
    if (close(fd) != 0) Fail("close");
    return at;
  }
}

std::string ReadAll(int fd) {
  std::string bytes;
  if (!quaylot::testing::ReadAll(fd, bytes)) Fail("read");
  return bytes;
}

long long ReplaceLocked(const std::string& path, std::string_view line) {
  const int fd = OpenList(path, O_RDWR);
  LockWhole(fd);
  std::string text = ReadAll(fd);
  if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
  text += line;
  struct stat st {};
  if (fstat(fd, &st) != 0) Fail("fstat");
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  std::string temp = dir + ".race-editor-XXXXXX";
  const int out = mkstemp(temp.data());
  if (out < 0) Fail("mkstemp");
  WriteAll(out, text);
  if (fchmod(out, st.st_mode & 07777) != 0 || fsync(out) != 0 || close(out) != 0) Fail("temporary file");
  const long long at = MonotonicNs();
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    Fail("rename");
  }
  close(fd);
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: race_writer lockf|lockf-recheck|keep-open|editor LIST\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::string path = argv[2];
  if (kind != "lockf" && kind != "lockf-recheck" && kind != "keep-open" && kind != "editor") {
    std::fprintf(stderr, "race_writer: unknown kind %s\n", kind.c_str());
    return 2;
  }
  int kept = -1;
  std::string line;
  try {
    if (kind == "keep-open") kept = OpenList(path, O_WRONLY | O_APPEND);
    std::cout << "ready" << std::endl;
    while (std::getline(std::cin, line)) {
      const std::string bytes = line + "\r\n";
      long long at = 0;
      if (kind == "keep-open") {
        LockWhole(kept);
        at = MonotonicNs();
        WriteAll(kept, bytes);
        if (lseek(kept, 0, SEEK_SET) < 0 || lockf(kept, F_ULOCK, 0) != 0) Fail("unlock");
      } else if (kind == "editor") {
        at = ReplaceLocked(path, bytes);
      } else {
        at = AppendLocked(path, bytes, kind == "lockf-recheck");
      }
      std::cout << "done " << at << std::endl;
    }
  } catch (const Failure& failure) {
    std::cout << "fail " << failure.what << std::endl;
    return 1;
  }
  return 0;
}
