// SPDX-License-Identifier: MIT
// The link rules: a list file that is a symbolic link is followed only to a file of the
// link's own owner, the rule of the kernel's protected_symlinks, so that whoever can
// write a file area cannot make a program running as root read or write files elsewhere.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/files_cache.h"
#include "platform/files_resolve.h"

namespace quaylot::files_detail {

std::int16_t FollowOwnedLinks(std::string& host, struct stat* end) {
  std::string at = host;
  bool through_link = false;
  uid_t owner = 0;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (!through_link) {
        if (end != nullptr) *end = {};
        return dos::kOk;
      }
      host = at;
      return dos::kDanglingLink;
    }
    if (through_link && st.st_uid != owner) return dos::kForeignLink;
    if (!S_ISLNK(st.st_mode)) {
      host = at;
      if (end != nullptr) *end = st;
      return dos::kOk;
    }
    owner = st.st_uid;
    through_link = true;
    std::string target(4096, '\0');
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return dos::kPathNotFound;
    target.resize(static_cast<std::size_t>(length));
    at = target.front() == '/' ? target : Join(DirName(at), target);
  }
  return dos::kPathNotFound;
}

std::int16_t CheckOpenedThroughLinks(const std::string& host, int fd) {
  struct stat opened, at;
  if (fstat(fd, &opened) != 0 || lstat(host.c_str(), &at) != 0) return dos::kForeignLink;
  std::string target = host;
  if (S_ISLNK(at.st_mode)) {
    if (const std::int16_t status = FollowOwnedLinks(target)) return status;
    if (stat(target.c_str(), &at) != 0) return dos::kForeignLink;
  }
  // Another file than the one the name leads to now: a link was swapped in for the open.
  if (at.st_dev != opened.st_dev || at.st_ino != opened.st_ino) return dos::kForeignLink;
  return dos::kOk;
}

namespace {

// The part of `host` up to its last separator, or empty when it has none to keep.
std::string_view ParentOf(std::string_view host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string_view::npos || slash == 0 ? std::string_view() : host.substr(0, slash);
}

}  // namespace

std::int16_t CheckDirectoryLinks(FileServices& files, const std::string& host, const struct stat* last) {
  OperationMemo* memo = files.names().Operation();
  std::string at = !host.empty() && host.front() == '/' ? "/" : "";
  std::size_t i = 0;
  if (memo != nullptr) {
    // The nearest directory on the way that this operation checked, if the path still
    // leads to the directory it was then: the way to it is not walked again.
    for (const std::string_view prefix : {std::string_view(host), ParentOf(host)}) {
      if (prefix.empty()) continue;
      const auto checked = memo->links_checked.find(std::string(prefix));
      if (checked == memo->links_checked.end()) continue;
      struct stat st;
      if (stat(checked->first.c_str(), &st) != 0 || !checked->second.Is(st)) {
        memo->links_checked.erase(checked);
        break;
      }
      if (prefix.size() == host.size()) return dos::kOk;
      at = std::string(prefix);
      i = prefix.size() + 1;
      break;
    }
  }
  bool walked_whole = true;  // every part so far was there: what follows may be noted
  while (i < host.size()) {
    std::size_t end = host.find('/', i);
    if (end == std::string::npos) end = host.size();
    const std::string_view part(host.data() + i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    at = Join(at, part);
    if (part == "." || part == "..") {
      walked_whole = false;
      continue;
    }
    struct stat link, target;
    if (last != nullptr && end == host.size()) {
      link = *last;
    } else if (lstat(at.c_str(), &link) != 0) {
      walked_whole = false;
      continue;
    }
    target = link;
    if (S_ISLNK(link.st_mode)) {
      if (stat(at.c_str(), &target) != 0) return dos::kPathNotFound;
      // Root's links are the administrator's (/srv to a data disk).
      if (link.st_uid != 0 && link.st_uid != geteuid() && link.st_uid != target.st_uid) return dos::kForeignLink;
    }
    if (memo != nullptr && walked_whole) memo->links_checked.insert_or_assign(at, OperationMemo::Identity{target.st_dev, target.st_ino});
  }
  return dos::kOk;
}

}  // namespace quaylot::files_detail

namespace quaylot {

using namespace files_detail;

std::int16_t CheckListLink(FileServices& files, const FilePath& path) {
  std::string host;
  if (const std::int16_t status = ResolveExisting(files, path, Want::kRegular, host)) return status;
  return FollowOwnedLinks(host);
}

}  // namespace quaylot
