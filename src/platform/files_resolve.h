// SPDX-License-Identifier: MIT
// Inside the file services: turning DOS-style path texts into host paths, and the
// helpers the services share. Nothing outside src/platform/files*.cpp includes this.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/dos_lines.h"
#include "platform/files.h"
#include "text/text.h"

namespace quaylot::files_detail {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The DOS result code for an errno value; `fallback` for errors DOS has no number for.
std::int16_t FromErrno(int error, std::int16_t fallback = dos::kAccessDenied);

// What a looked-up name should be when several spellings of it exist.
enum class Want { kAny, kDirectory, kRegular };

// "dir/name" (a bare name when dir is empty, meaning the current directory).
std::string Join(std::string_view dir, std::string_view name);

// A full disk, a quota or a file size limit.
bool IsSpaceError(int error);
// The code of a space error: kFileTooLarge for a file size limit, else kDiskFull.
std::int16_t SpaceCode(int error);
// Writes everything; `written` tells how far it got. A full disk is kDiskFull, a file
// size limit kFileTooLarge, any other failure its own code.
std::int16_t WriteAll(int fd, const char* data, std::size_t size, std::size_t& written);
// fsync, and close: the DOS code of a failure to write back (devices need no flush).
std::int16_t SyncCode(int fd);
std::int16_t CloseCode(int fd);
// The directory part of a host path built by Join ("." for a bare name).
std::string DirName(const std::string& host);
// Whether a DOS path text begins with a drive letter and a colon.
bool StartsWithDrive(std::string_view text);
// The host directory that QUAYLOT_DRIVE_X maps drive X to; nullptr when unmapped.
const char* DriveRoot(char letter);
// stat() that takes "" as the current directory.
int StatPath(const std::string& host, struct stat& st, bool follow = true);

// The host path the text would have if every component were spelt exactly as on disk;
// nullopt for an unmapped drive.
std::optional<std::string> ExactHostPath(std::string_view dos_dir, std::string_view name);

// The host path to try first for `name` in the DOS directory `dos_dir`: spelt exactly,
// or, inside an operation that found the directory under another spelling, in the
// directory it found (checked again as ResolveDirectory does). nullopt for an unmapped
// drive.
std::optional<std::string> FirstHostPath(FileServices& files, std::string_view dos_dir, std::string_view name);

// The host directory for a DOS-style directory text: 0, or 3 when a part is missing
// (4 when the search itself ran out of descriptors).
std::int16_t ResolveDirectory(FileServices& files, std::string_view dos_dir, std::string& host);

// Looks `name` up in a host directory without regard to letter case: the first match in
// byte order of the wanted kind, else the first of any kind. 0 with `found` set, 2 when
// nothing matches, 4 when the directory cannot be opened for lack of descriptors.
// `within_operation` as NameCache::Find takes it.
std::int16_t FindCaseless(FileServices& files, const std::string& host_dir, std::string_view name, Want want,
                          std::string& found, bool within_operation = false);

enum class NameUse { kExisting, kNew };
// 0 when the path's name may reach the file system; else 2 for a lookup, kInvalidName
// for a name to be created, 3 for a path that needs a directory and has none.
std::int16_t CheckName(const FilePath& path, NameUse use);

// An existing file, directory or link: exact spelling first, else case-insensitive
// (preferring `want`). 0 with `host`, 2 or 3 otherwise.
// `found_lstat`, when given, receives the lstat of an exact spelling found (st_mode 0
// when the name was found without regard to case, and not asked of the disk).
std::int16_t ResolveExisting(FileServices& files, const FilePath& path, Want want, std::string& host,
                             struct stat* found_lstat = nullptr);
// Where a file is to be written: the existing file of that name in any letter case, else
// the name as given in the resolved directory. 0 or 3 (kInvalidName for a bad name).
std::int16_t ResolveForCreate(FileServices& files, const FilePath& path, std::string& host, bool& exists);

// Read-only rules, decided by the owner write bit so that they hold for root too.
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
// False when the directory exists and its owner write bit is clear.
bool DirectoryTakesNames(const std::string& host_dir);

FileTime FileTimeFromStat(const struct stat& st);
// The open file's birth time (nanoseconds) where the file system keeps one, else 0: with
// the device and inode it tells a file from one that took its inode after it was removed.
std::int64_t BirthTime(int fd);

// Follows a chain of symbolic links from `host` to the file it ends in, under the link
// rules of CheckListLink: 0 with `host` the file (or `host` unchanged when it is no link,
// or names nothing); kDanglingLink with `host` the name the chain ends in; kForeignLink
// when a link's owner is not the owner of what it leads to; 3 for a loop.
// `end`, when given, receives on 0 the lstat of the file the chain ends in (zeroed when
// nothing of that name exists).
std::int16_t FollowOwnedLinks(std::string& host, struct stat* end = nullptr);

// Whether the name `host` leads now, under the link rules of FollowOwnedLinks, to the
// very file open as `fd`: 0, else the rule's code (kForeignLink when it leads elsewhere,
// so that a link swapped in just for the open is caught).
std::int16_t CheckOpenedThroughLinks(const std::string& host, int fd);

// The directories on the way to the host directory `host` that are symbolic links:
// kForeignLink when one was made by another user than ours or root and leads to a
// directory that is not its maker's (the rule of the kernel's protected_symlinks), else 0.
// Inside an operation (FileOperation) the way to a directory checked before in it is
// not walked again while a stat shows it leads to the same directory; `last`, when
// given, is the lstat of `host` itself, just taken.
std::int16_t CheckDirectoryLinks(FileServices& files, const std::string& host, const struct stat* last = nullptr);

// open(2), waiting (two seconds at most) while another process's write lease on the file
// is given up: with O_NONBLOCK the kernel says EWOULDBLOCK instead of waiting itself.
int OpenPastLeases(const std::string& host, int flags);

// Opens an existing file for O_RDONLY or O_RDWR `access`. Directories, pipes and sockets
// are refused with 5, and so is a read-only file opened for writing.
// `info`, when given, receives the open file's status.
std::int16_t OpenExistingFile(FileServices& files, const FilePath& path, int access, int& fd,
                              struct stat* info = nullptr);
// Opens `host` for writing, creating it when absent (a new file in a read-only
// directory, or an existing read-only file, is refused with 5); `truncate` empties an
// existing regular file. `created` tells whether the file is new.
std::int16_t OpenForWriting(const std::string& host, bool truncate, int extra_flags, int& fd,
                            bool& created);

}  // namespace quaylot::files_detail
