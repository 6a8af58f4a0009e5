// SPDX-License-Identifier: MIT
#include "platform/journal_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

#include "platform/files.h"
#include "platform/files_resolve.h"
#include "platform/rescue_file.h"

namespace quaylot {

using namespace files_detail;

namespace {

// A writer that keeps finding a new file under the name gives up after this many.
constexpr int kOpenTries = 1000;

// An open journal under an flock, still the file its name names.
class LockedJournal {
 public:
  // Closing the descriptor also drops the flock. No caller unlocks by hand, so the lock lasts from
  // Open to the caller's return, on error paths too.
  ~LockedJournal() {
    if (fd_ >= 0) close(fd_);
  }
  std::int16_t Open(const std::string& path, int flags, int lock) {
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
      fd_ = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd_ < 0) return FromErrno(errno);
      while (flock(fd_, lock) != 0) {
        if (errno != EINTR) return FromErrno(errno);
      }
      // A cut renamed a new file over the name while we waited for the lock.
      struct stat held {}, named {};
      // Example: a writer waits on inode 10 while a cut renames inode 11 over the name. It then
      // gets the lock on 10, sees 10 against 11 and tries again; without this check its lines
      // would go into a file no name leads to. A name that is gone counts as a mismatch too.
      if (fstat(fd_, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        // fd_ stays open on this return; the destructor closes it.
        if (!S_ISREG(held.st_mode)) return dos::kAccessDenied;
        return dos::kOk;
      }
      // Closed before the next try, as open overwrites fd_ and the old descriptor would keep its
      // lock.
      close(fd_);
      fd_ = -1;
    }
    return dos::kAccessDenied;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Starts from offset 0 wherever the descriptor stands. On a read error `text` keeps what came
// before it, so the code must be checked before the text is used.
std::int16_t ReadAll(int fd, std::string& text) {
  text.clear();
  char buffer[65536];
  if (lseek(fd, 0, SEEK_SET) < 0) return FromErrno(errno);
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FromErrno(errno, dos::kReadFault);
    if (got == 0) return dos::kOk;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// A rename survives a crash only once the directory itself is flushed. Failures are ignored: the
// new file is already in place by then.
void SyncDirectory(const std::string& dir) {
  if (const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

std::string JournalPath() {
  // A relative path is passed over, and the state directory is used instead.
  if (const char* own = std::getenv("QUAYLOT_JOURNAL"); own != nullptr && own[0] == '/') return own;
  const std::string dir = RescueDirectory();
  return dir.empty() ? std::string() : Join(dir, "journal");
}

std::int16_t AppendJournal(std::string_view lines, bool sync) {
  const std::string path = JournalPath();
  if (path.empty()) return dos::kPathNotFound;
  if (const std::int16_t status = MakePrivateDirectories(DirName(path))) return status;
  LockedJournal journal;
  if (const std::int16_t status = journal.Open(path, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX)) return status;
  std::size_t written = 0;
  std::int16_t status = WriteAll(journal.fd(), lines.data(), lines.size(), written);
  // Fewer bytes than asked without an error code is reported as a full disk, so that the undo
  // below runs for it too.
  if (status == dos::kOk && written < lines.size()) status = dos::kDiskFull;
  if (status != dos::kOk && written > 0) {
    // Half a line would glue the next one to it: the part written is taken back.
    struct stat st {};
    // With 30 of 80 bytes written to a journal of 1000, the size is 1030 and goes back to 1000.
    // The exclusive lock makes this right: the last bytes can only be this call's, not another
    // appender's.
    if (fstat(journal.fd(), &st) == 0) (void)ftruncate(journal.fd(), st.st_size - static_cast<off_t>(written));
  }
  // A failed flush returns its code but leaves the lines in the file.
  if (status == dos::kOk && sync && fdatasync(journal.fd()) != 0) status = FromErrno(errno, dos::kWriteFault);
  return status;
}

std::int16_t ReadJournalText(std::string& text) {
  text.clear();
  const std::string path = JournalPath();
  if (path.empty()) return dos::kOk;
  LockedJournal journal;
  const std::int16_t status = journal.Open(path, O_RDONLY, LOCK_SH);
  // A journal not yet made reads as empty, not as an error.
  if (status == dos::kFileNotFound || status == dos::kPathNotFound) return dos::kOk;
  if (status != dos::kOk) return status;
  return ReadAll(journal.fd(), text);
}

// `cut` runs with the exclusive lock held. It must not call AppendJournal or ReadJournalText: each
// opens the file anew and would wait for this very lock.
std::int16_t CutJournalFile(const std::function<std::optional<std::string>(std::string_view)>& cut,
                            std::int64_t least_bytes) {
  const std::string path = JournalPath();
  if (path.empty()) return dos::kPathNotFound;
  LockedJournal journal;
  if (const std::int16_t status = journal.Open(path, O_RDWR, LOCK_EX)) return status;
  struct stat st {};
  if (fstat(journal.fd(), &st) != 0) return FromErrno(errno, dos::kReadFault);
  // A size equal to `least_bytes` is still read.
  if (st.st_size < least_bytes) return dos::kOk;
  std::string text;
  if (const std::int16_t status = ReadAll(journal.fd(), text)) return status;
  const std::optional<std::string> kept = cut(text);
  // No value leaves the journal untouched; an empty string replaces it with an empty file.
  if (!kept) return dos::kOk;
  // In the journal's own directory, because rename cannot cross file systems.
  const std::string aside = path + ".cut-" + std::to_string(getpid());
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return FromErrno(errno);
  std::size_t written = 0;
  std::int16_t status = WriteAll(fd, kept->data(), kept->size(), written);
  // Flushed before the rename, so that a crash cannot leave the name on a file whose contents
  // never reached the disk.
  if (status == dos::kOk) status = SyncCode(fd);
  const std::int16_t closed = CloseCode(fd);
  if (status == dos::kOk) status = closed;
  if (status == dos::kOk && rename(aside.c_str(), path.c_str()) != 0) status = FromErrno(errno);
  if (status != dos::kOk) {
    unlink(aside.c_str());
    return status;
  }
  SyncDirectory(DirName(path));
  return dos::kOk;
}

std::string JournalUser() {
  // Looked up once per user id: the name service (the password file, nscd) is asked at
  // the first act only, not again at every Sell.
  static uid_t looked_up = static_cast<uid_t>(-1);
  static std::string name;
  const uid_t uid = geteuid();
  // A changed effective user id asks again, so the name follows the user in force.
  if (uid != looked_up || name.empty()) {
    const passwd* entry = getpwuid(uid);
    name = entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(uid);
    looked_up = uid;
  }
  return name;
}

std::string JournalHost() {
  // One byte is held back and the buffer starts zeroed, so even a cut-off host name ends in a
  // null.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string NewActId() {
  static std::atomic<std::uint64_t> count{0};
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The count separates ids that one process makes within the same nanosecond; being atomic, it
  // does so across threads.
  return JournalHost() + "-" + std::to_string(getpid()) + "-" +
         std::to_string(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + "-" +
         std::to_string(++count);
}

std::string UtcTimeText(std::int64_t ns) {
  // The fraction is dropped: 1'999'999'999 gives 00:00:01Z.
  const time_t seconds = static_cast<time_t>(ns / 1'000'000'000);
  struct tm utc {};
  char text[32] = "1970-01-01T00:00:00Z";
  if (gmtime_r(&seconds, &utc) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace quaylot
