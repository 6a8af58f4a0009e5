// SPDX-License-Identifier: MIT
#include "platform/pending_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_aside.h"
#include "platform/files_resolve.h"
#include "platform/rescue_file.h"

namespace quaylot {

using namespace files_detail;

namespace {

constexpr std::string_view kHeader = "quaylot pending write 1\n";
// A kill stops a write at the end of a page of the file (the kernel copies it page by
// page and looks for a fatal signal between two), or not at all.
constexpr std::size_t kPageBytes = 4096;

std::uint64_t Hash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// One field: "<name> <length> <hash>\n<bytes>\n". A note added to a copy carries the
// hash of its bytes, which tells one that a crash cut while it was added from a whole
// one; the copy itself is flushed before it gets its name, and needs none (0).
void AddField(std::string& out, std::string_view name, std::string_view bytes, bool hashed = false) {
  char head[96];
  std::snprintf(head, sizeof head, " %zu %llx\n", bytes.size(),
                static_cast<unsigned long long>(hashed ? Hash(bytes) : 0));
  out.append(name);
  out.append(head);
  out.append(bytes);
  out.push_back('\n');
}

std::string FileName(std::uint64_t device, std::uint64_t inode) {
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(device),
                static_cast<unsigned long long>(inode));
  return name;
}

std::string PathOf(std::uint64_t device, std::uint64_t inode) {
  const std::string dir = PendingDirectory();
  return dir.empty() ? std::string() : Join(dir, FileName(device, inode));
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char block[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

std::uint64_t Number(std::string_view text) { return std::strtoull(std::string(text).c_str(), nullptr, 10); }

// What a file must hold: `base` then `rest`; nullopt when it holds that already.
std::optional<std::string> Unless(std::string_view now, std::string_view base, std::string_view rest) {
  if (now.size() == base.size() + rest.size() && now.starts_with(base) && now.substr(base.size()) == rest) {
    return std::nullopt;
  }
  std::string whole(base);
  whole.append(rest);
  return whole;
}

std::string_view From(std::string_view text, std::size_t at) { return at < text.size() ? text.substr(at) : ""; }
std::string_view Part(std::string_view text, std::size_t at, std::size_t size) { return From(text, at).substr(0, size); }

// `text` without the first `part` in it, if there is one.
std::string Without(std::string_view text, std::string_view part) {
  std::string rest(text);
  if (const std::size_t at = rest.find(part); at != std::string::npos) rest.erase(at, part.size());
  return rest;
}

}  // namespace

std::string PendingDirectory() {
  const std::string state = RescueDirectory();
  return state.empty() ? state : Join(state, "pending");
}

bool HasPendingWrite(std::uint64_t device, std::uint64_t inode) {
  const std::string path = PathOf(device, inode);
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

std::int16_t SavePendingWrite(const PendingWrite& write) {
  const std::string dir = PendingDirectory();
  if (const std::int16_t status = MakePrivateDirectories(dir)) return status;
  std::string bytes(kHeader);
  AddField(bytes, "host", write.host);
  AddField(bytes, "device", std::to_string(write.device));
  AddField(bytes, "inode", std::to_string(write.inode));
  AddField(bytes, "born", std::to_string(write.born_ns));
  AddField(bytes, "writer", write.writer);
  AddField(bytes, "old", write.old_text);
  AddField(bytes, "new", write.new_text);
  if (!write.moved.empty()) AddField(bytes, "moved", write.moved, true);

  // Written aside and renamed: a copy is there whole or not at all.
  const std::string name = FileName(write.device, write.inode);
  const std::string temp = Join(dir, "." + name + "." + std::to_string(getpid()));
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return IsSpaceError(errno) ? SpaceCode(errno) : FromErrno(errno, dos::kWriteFault);
  std::size_t done = 0;
  std::int16_t status = WriteAll(fd, bytes.data(), bytes.size(), done);
  if (status == dos::kOk) status = SyncCode(fd);
  const std::int16_t closed = CloseCode(fd);
  if (status == dos::kOk) status = closed;
  if (status == dos::kOk && rename(temp.c_str(), Join(dir, name).c_str()) != 0) {
    status = FromErrno(errno, dos::kWriteFault);
  }
  if (status != dos::kOk) {
    unlink(temp.c_str());
    return status;
  }
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return FromErrno(errno, dos::kWriteFault);
  status = SyncCode(dir_fd);
  close(dir_fd);
  return status;
}

std::int16_t NoteMovedBytes(PendingWrite& write, std::string_view bytes) {
  write.moved.append(bytes);
  std::string record;
  AddField(record, "moved", bytes, true);
  const int fd = open(PathOf(write.device, write.inode).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FromErrno(errno, dos::kWriteFault);
  std::size_t done = 0;
  std::int16_t status = WriteAll(fd, record.data(), record.size(), done);
  if (status == dos::kOk) status = SyncCode(fd);
  const std::int16_t closed = CloseCode(fd);
  return status != dos::kOk ? status : closed;
}

void DropPendingWrite(std::uint64_t device, std::uint64_t inode) {
  // Not flushed: a copy that a power cut brings back finds its write whole, and goes.
  const std::string path = PathOf(device, inode);
  if (!path.empty()) unlink(path.c_str());
}

std::optional<PendingWrite> LoadPendingWrite(std::uint64_t device, std::uint64_t inode) {
  const std::string path = PathOf(device, inode);
  std::string bytes;
  if (path.empty() || !ReadWhole(path, bytes)) return std::nullopt;
  PendingWrite write;
  int seen = 0;  // a bit for each field that must be there
  std::string_view rest(bytes);
  if (rest.starts_with(kHeader)) {
    rest.remove_prefix(kHeader.size());
    static constexpr std::string_view kFields[] = {"host", "device", "inode", "born", "writer", "old", "new", "moved"};
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) break;
      const std::string head(rest.substr(0, end));
      char name[16] = {};
      std::size_t length = 0;
      unsigned long long hash = 0;
      if (std::sscanf(head.c_str(), "%15s %zu %llx", name, &length, &hash) != 3) break;
      if (end + 1 + length >= rest.size() || rest[end + 1 + length] != '\n') break;
      const std::string_view value = rest.substr(end + 1, length);
      if (std::string_view(name) == "moved" && Hash(value) != hash) break;
      rest.remove_prefix(end + 2 + length);
      const std::string_view field = name;
      if (field == "host") write.host = value;
      if (field == "device") write.device = Number(value);
      if (field == "inode") write.inode = Number(value);
      if (field == "born") write.born_ns = static_cast<std::int64_t>(Number(value));
      if (field == "writer") write.writer = value;
      if (field == "old") write.old_text = value;
      if (field == "new") write.new_text = value;
      if (field == "moved") write.moved.append(value);
      for (int i = 0; i < 8; ++i) {
        if (field == kFields[i]) seen |= 1 << i;
      }
    }
  }
  if ((seen & 0x7f) != 0x7f || write.device != device || write.inode != inode) {
    unlink(path.c_str());
    return std::nullopt;
  }
  return write;
}

std::string ThisWriter() {
  // Asked at every write; a child process (fork) is a writer of its own.
  static pid_t known = 0;
  static std::string writer;
  if (known != getpid()) {
    known = getpid();
    writer = HostTag() + "-" + std::to_string(known) + "-" + std::to_string(StartTime("self"));
  }
  return writer;
}

bool WriterEnded(std::string_view writer) {
  const std::size_t first = writer.find('-');
  const std::size_t second = first == std::string_view::npos ? first : writer.find('-', first + 1);
  if (second == std::string_view::npos || writer.substr(0, first) != HostTag()) return true;
  // This very process does not write while it reads: a copy of its own is of a write
  // that failed on its way.
  if (writer == ThisWriter()) return true;
  return !ProcessAlive(std::string(writer.substr(first + 1, second - first - 1)),
                      std::strtoull(std::string(writer.substr(second + 1)).c_str(), nullptr, 10));
}

// How FileLock::Write goes (in_place_write.cpp), and so which states a cut leaves. O is
// the old text (S0 bytes), N the new one (L bytes), M the moved bytes, X whatever other
// programs appended; a kill stops a write between two calls or inside one, the written
// part of a call always its front.
// - L <= S0: N over the front; then the bytes appended after S0 move (each batch noted in
//   M first) to L on, and the file is cut to L + |M|. Cut: N + M + X. Before: a mix of O
//   and N in [0, L), then [L, L + |M|) a mix of old bytes and M, then the unmoved rest J
//   of (O + M) up to S0 + |M|, then X.
// - L > S0: what others appended since the read is noted as M, then the tail
//   T = N[S0, L) appended (behind M); with M, T + M is written over [S0, S0 + |M| + |T|);
//   then N's front over [0, S0). Nothing is ever written past the end but by appending.
std::optional<std::string> WholeAgain(const PendingWrite& write, std::string_view now, WriteEnd end) {
  const std::string_view old_text = write.old_text, new_text = write.new_text, moved = write.moved;
  const std::string_view base = end == WriteEnd::kNew ? new_text : old_text;
  const std::size_t s0 = old_text.size(), l = new_text.size();
  // Where both texts lie, each byte of a cut write is the old one or the new one.
  const std::size_t common = std::min(s0, l);
  // The moved bytes are another program's, in the file since before they were noted.
  if (now.size() < common + moved.size()) return std::nullopt;
  for (std::size_t i = 0; i < common; ++i) {
    if (now[i] != old_text[i] && now[i] != new_text[i]) return std::nullopt;
  }
  std::string joined(base);
  joined.append(moved);
  if (l <= s0) {
    if (moved.empty() && Part(now, 0, s0) == old_text) {
      return end == WriteEnd::kNew ? std::nullopt : Unless(now, old_text, From(now, s0));
    }
    std::string intended(new_text);
    intended.append(moved);
    if (now.starts_with(intended)) {
      // Whole up to the cut: with the old rest still behind it, the cut is still to come.
      std::string unmoved(old_text);
      unmoved.append(moved);
      const std::string_view rest = std::string_view(unmoved).substr(l + moved.size());
      const bool cut = rest.empty() || now.size() < s0 + moved.size() || Part(now, l + moved.size(), rest.size()) != rest;
      if (cut) return end == WriteEnd::kNew ? std::nullopt : Unless(now, joined, From(now, l + moved.size()));
    }
    return Unless(now, joined, From(now, s0 + moved.size()));
  }
  const std::string_view tail = new_text.substr(s0);
  // A tail cut short at `at` when what stands there begins as the tail does, up to the
  // end of the file or to the end of a page (where a kill cuts a write); what follows is
  // what a writer that waited for our locks appended after it. (Bytes another program
  // appended in the microseconds before the tail, beginning as the tail begins and as
  // long, to a page's end, would be taken for it.)
  const auto cut_tail = [&](std::size_t at) -> std::size_t {
    const std::string_view there = From(now, at);
    std::size_t ours = 0;
    while (ours < there.size() && ours < tail.size() && there[ours] == tail[ours]) ++ours;
    return ours == tail.size() || ours == there.size() || (at + ours) % kPageBytes == 0 ? ours : 0;
  };
  const std::size_t after_moved = s0 + moved.size();
  if (!moved.empty()) {
    // Noted before the tail went on: while they stand there unmoved, the tail is behind
    // them, cut short or not yet written (or behind bytes appended in the moment before
    // it, whose note was still to come).
    if (Part(now, s0, moved.size()) == moved && Part(now, after_moved, tail.size()) != tail) {
      const std::string_view behind = From(now, after_moved);
      if (const std::size_t ours = cut_tail(after_moved); ours > 0) return Unless(now, joined, behind.substr(ours));
      return Unless(now, joined, Without(behind, tail));
    }
    return Unless(now, joined, From(now, after_moved + tail.size()));
  }
  if (Part(now, s0, tail.size()) == tail) return Unless(now, base, From(now, s0 + tail.size()));
  const std::string_view after = From(now, s0);
  if (Part(now, 0, s0) == old_text) {
    // The front is untouched: the tail was cut short on its way, or not yet written, or
    // went behind bytes another program appended in the moment before it.
    if (after.empty()) return end == WriteEnd::kNew ? std::nullopt : Unless(now, old_text, "");
    if (const std::size_t ours = cut_tail(s0); ours > 0) return Unless(now, base, after.substr(ours));
    if (after.find(tail) == std::string_view::npos) {
      // The old text with others' lines after it: nothing of ours to take out.
      return end == WriteEnd::kNew ? std::nullopt : Unless(now, old_text, after);
    }
    return Unless(now, base, Without(after, tail));
  }
  // No state a kill leaves (the front is written after the tail is in place); after a
  // power cut, the new text and the rest, without a copy of the tail.
  return Unless(now, base, Without(after, tail));
}

}  // namespace quaylot
