// SPDX-License-Identifier: MIT
#include "second_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace quaylot::testing {
namespace {

// Long enough for a writer that waits on a lock a dead Quaylot could not have left.
constexpr int kAnswerMs = 20000;

}  // namespace

// Does not wait for the writer to come up. When the socket or the fork fails, pid_ stays below 1
// and problem_ holds the reason, so Pause and Resume return false at once. A failed exec shows
// later, as the child's exit code 126 or 127.
SecondWriter::SecondWriter(const std::string& board, unsigned seed, const std::string& log) : log_(log) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    problem_ = "cannot make the control socket";
    return;
  }
  // Everything the child needs is made before fork: after it, only exec.
  const std::string binary = STORM_WRITER_BINARY, seed_text = std::to_string(seed);
  const std::string fd_text = "3";
  const char* argv[] = {binary.c_str(), board.c_str(), seed_text.c_str(), log.c_str(), fd_text.c_str(), nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    // The detour over a descriptor of 64 or above matters when ends[1] is already 3: dup2 of 3
    // onto itself would leave close-on-exec set, and the exec would close the socket.
    const int high = fcntl(ends[1], F_DUPFD_CLOEXEC, 64);
    if (high < 0 || dup2(high, 3) < 0) _exit(126);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  // With the parent's copy gone, the child holds the only other end, so its exit shows on control_
  // as end of stream.
  close(ends[1]);
  control_ = ends[0];
  if (pid_ < 0) problem_ = "cannot start " + binary;
}

SecondWriter::~SecondWriter() { Stop(); }

// Reaps the writer and always returns false, so that callers can return its result directly.
// Setting pid_ to -1 keeps later calls from signalling or waiting for a process already reaped.
bool SecondWriter::Ended(const std::string& when) {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
    problem_ = "the second writer ended " + when + " with " +
               (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
  }
  pid_ = -1;
  return false;
}

bool SecondWriter::Pause() {
  if (pid_ <= 0) return false;
  if (send(control_, "p", 1, MSG_NOSIGNAL) != 1) return Ended("before a pause");
  pollfd answer{control_, POLLIN, 0};
  // A timeout leaves pid_ as it is, so Stop still has a process to end.
  if (poll(&answer, 1, kAnswerMs) != 1) {
    problem_ = "the second writer did not pause within " + std::to_string(kAnswerMs) + " ms";
    return false;
  }
  char reply = 0;
  // poll also reports a closed socket; recv then gives 0 bytes, which means the writer has ended.
  if (recv(control_, &reply, 1, 0) != 1 || reply != 'p') return Ended("instead of pausing");
  return true;
}

bool SecondWriter::Resume() {
  if (pid_ <= 0) return false;
  return send(control_, "r", 1, MSG_NOSIGNAL) == 1 || Ended("before it could resume");
}

bool SecondWriter::Stop() {
  // Also the way out for a second call, as when the destructor follows an explicit Stop.
  if (pid_ <= 0) return problem_.empty();
  shutdown(control_, SHUT_WR);
  // The writer ends at its next look at the socket, which then closes from its side.
  pollfd end{control_, POLLIN, 0};
  char byte = 0;
  // Reads away what the writer still sent, such as a late "p" after a pause that timed out, until
  // recv returns 0.
  while (poll(&end, 1, kAnswerMs) == 1 && recv(control_, &byte, 1, 0) == 1) {
  }
  // Zero here means neither data nor a hang-up: the writer still holds its end, and without the
  // kill the waitpid below could block for good.
  if (poll(&end, 1, 0) == 0) kill(pid_, SIGKILL);
  close(control_);
  control_ = -1;
  int status = 0;
  const bool reaped = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  // A clean exit does not wipe out an earlier problem, such as a pause that was not answered in
  // time.
  if (reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0) return problem_.empty();
  problem_ = "the second writer ended with " + (reaped && WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                                                           : std::string("a signal"));
  return false;
}

std::vector<WriterRecord> SecondWriter::NewRecords() {
  std::vector<WriterRecord> records;
  const int fd = open(log_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return records;
  char block[65536];
  // The log is opened anew for each call, so the place reached is kept in read_ and not in the
  // descriptor.
  for (ssize_t n; (n = pread(fd, block, sizeof block, read_)) > 0;) {
    partial_.append(block, static_cast<std::size_t>(n));
    read_ += n;
  }
  close(fd);
  std::size_t from = 0;
  // Only whole lines become records. If the log so far ends in "append 5 te", that piece stays in
  // partial_ until a later call reads the rest with its newline.
  for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1) {
    std::istringstream line(partial_.substr(from, end - from));
    WriterRecord record;
    line >> record.kind;
    if (record.kind == "config") {
      line >> record.dir;
    } else {
      std::string form;
      line >> record.serial >> form >> record.dir >> record.seen >> record.file >> record.size;
      record.entry = form == "entry";
    }
    records.push_back(std::move(record));
  }
  partial_.erase(0, from);
  return records;
}

}  // namespace quaylot::testing
