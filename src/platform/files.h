// SPDX-License-Identifier: MIT
// DOS file services over POSIX. Paths are DOS-style texts ("C:\BBS\FILES", "/srv/bbs",
// "..\SALE"); only this layer turns them into host paths. Every service reports a DOS
// result code: 0 success, 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied.
//
// Path rules:
// - "\" and "/" both separate components. "X:" at the start maps to the host directory
//   named by QUAYLOT_DRIVE_X (X upper case); an unmapped drive gives 3.
// - Components are matched exactly first, else without regard to ASCII letter case
//   (the first match in byte order). New files get the name as given.
// - A missing directory component gives 3; a missing last component gives 2.
// - A file whose owner write bit is clear is read-only: opening it for reading and
//   writing, deleting it and renaming onto it are refused with 5, also for root.
//
// Every service that names a path takes the FileServices it runs in first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "text/dos_lines.h"

namespace quaylot {

namespace dos {
inline constexpr std::int16_t kOk = 0;
inline constexpr std::int16_t kFileNotFound = 2;
inline constexpr std::int16_t kPathNotFound = 3;
inline constexpr std::int16_t kTooManyOpenFiles = 4;
inline constexpr std::int16_t kAccessDenied = 5;
// Failures DOS reports under other numbers: a read or write that failed midway, a
// full disk, a name the file system does not take.
inline constexpr std::int16_t kWriteFault = 29;
inline constexpr std::int16_t kReadFault = 30;
inline constexpr std::int16_t kDiskFull = 39;
inline constexpr std::int16_t kInvalidName = 123;
// Another program holds the file's advisory lock longer than a save waits for it.
inline constexpr std::int16_t kLockViolation = 33;
// DOS's "not same device": a move that cannot be a rename (another file system), which
// is then made as a copy.
inline constexpr std::int16_t kNotSameDevice = 17;
// A link that names no file, and a link to a file of another owner than the link's own:
// a list is never created through the first nor read or written through the second.
inline constexpr std::int16_t kForeignLink = 1920;
inline constexpr std::int16_t kDanglingLink = 1921;
// Causes that DOS folds into other numbers, kept apart so that the operator is told
// the real one: a file system mounted read-only (DOS: 5) and a file-size limit such as
// RLIMIT_FSIZE (DOS: a full disk). Code that decides by DOS's numbers takes DosCode().
inline constexpr std::int16_t kReadOnlyFileSystem = 1922;
inline constexpr std::int16_t kFileTooLarge = 1923;

// The DOS number for a code: the two causes above as DOS reports them, any other as
// it is.
constexpr std::int16_t DosCode(std::int16_t status) {
  return status == kReadOnlyFileSystem ? kAccessDenied : status == kFileTooLarge ? kDiskFull : status;
}
// A write that stopped for want of room: a full disk, a quota or a file-size limit.
constexpr bool IsNoRoom(std::int16_t status) { return DosCode(status) == kDiskFull; }
}  // namespace dos

namespace files_detail {
class NameCache;
}

// What the file services keep from one call to the next: the names of directories
// they read to match names without regard to letter case. Whoever runs the services
// owns one (the program its own, a test its own). `wall_clock` gives the time in the
// scale of file time stamps (nanoseconds since the epoch); it tells whether a directory
// has stood still long enough for its names to be kept.
class FileServices {
 public:
  explicit FileServices(std::function<std::int64_t()> wall_clock = WallClockNs);
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  files_detail::NameCache& names() { return *names_; }
  // The wall clock the services were given, in nanoseconds since the epoch.
  std::int64_t Now() const;

 private:
  std::unique_ptr<files_detail::NameCache> names_;
};

// One operation on the board (reading QLT.DAT, opening an area, a check, an import):
// while one is open, each directory it names is resolved once (its names read once and
// matched without regard to case, the links on its way checked once), and a later look-up
// of it in the same operation costs one stat, which still finds a directory that was
// moved away or swapped for a link meanwhile. Names that appear in other letter case
// during the operation are seen by the next one. Operations may nest.
class FileOperation {
 public:
  explicit FileOperation(FileServices& files);
  ~FileOperation();
  FileOperation(const FileOperation&) = delete;
  FileOperation& operator=(const FileOperation&) = delete;

 private:
  FileServices& files_;
};

// A file named by a directory and one entry of it. Built with Entry() from a list
// line's name field, the name can never leave the directory: a name holding a path
// separator or a wildcard, or "." or "..", names no file (open, find, delete: 2;
// create, rename to it: kInvalidName). Built with Path() from a whole path text
// (configuration, a typed target), it is split at its last separator and taken as
// written. Built with InDirectory() from a directory text and a file name (a
// directory's list file), it is the path text the two make with a backslash between,
// and it needs a directory: given an empty directory text, every service refuses it
// with 3, where "\FILES.BBS" would have named a file in the root.
// A link at an entry name is opened for a copy (ByteFile::OpenExisting) only under the
// link rules of CheckListLink: a list line names a file of the board, and whoever may
// write the board's folders must not make a copy publish someone else's file.
struct FilePath {
  std::string dir;   // DOS-style directory text; empty means the current directory
  std::string name;  // one entry
  bool entry_checked = false;
  bool dir_required = false;  // an empty dir names no directory

  static FilePath Entry(std::string_view dir, std::string_view name);
  static FilePath Path(std::string_view path);
  static FilePath InDirectory(std::string_view dir, std::string_view name);
  // "DIR\NAME", as the program shows it.
  std::string Text() const;
};

// True when an entry name cannot reach outside its directory.
bool IsPlainEntryName(std::string_view name);

// Local date and time of a file's last change.
struct FileTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::int64_t nanoseconds_since_epoch = 0;  // the exact stamp, carried over by copies
};
// A moment (nanoseconds since the epoch) in local time, as file dates are given.
FileTime LocalTimeAt(std::int64_t ns_since_epoch);

// Which file a name held at one moment: a check that the name still holds it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
};

struct FoundFile {
  std::string name;  // as on disk
  std::int64_t size = 0;
  FileTime time;
};

// Directory search for one ordinary file (regular files only; names beginning with
// "." are hidden). Result code in `status`.
std::optional<FoundFile> FindFile(FileServices& files, const FilePath& path, std::int16_t& status);

struct DirectoryItem;

// One read of a directory, for matching many list entries against it without a scan
// per entry: the table knows the names of its ordinary files (in about five bytes a
// name); Find() matches a name as the path rules say and then asks the disk for that
// one file's size and date.
class DirectoryTable {
 public:
  // `visit`, when given, sees the name of each ordinary file as it is read.
  std::int16_t Read(FileServices& files, std::string_view dir,
                    const std::function<void(std::string_view)>& visit = nullptr);
  // The table of a directory already listed whole (ListDirectory): its ordinary files,
  // matched by the same rules, with the sizes and dates the listing found.
  void Take(const std::vector<DirectoryItem>& items);
  std::optional<FoundFile> Find(std::string_view name) const;
  std::size_t Size() const;
  // The names of the ordinary files read, as on disk, in the order read (of a table
  // that was read, read from the directory again: one more pass over it).
  std::vector<std::string> Names() const;
  // Removes what RemoveLeftoverFiles would remove from the directory read, from the
  // hidden names the read passed by: no second pass over a large directory.
  void RemoveLeftovers();

  DirectoryTable();
  ~DirectoryTable();
  DirectoryTable(DirectoryTable&&) noexcept;
  DirectoryTable& operator=(DirectoryTable&&) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A text file read line by line as DOS reads it: CR LF, a lone CR and a lone LF each
// end a line; a line is cut at `max_line` bytes and the rest of it skipped. Open() reads
// a text that ends at its first Ctrl-Z (the configuration); OpenList() and OpenBytes()
// read a list, which ends only at its end mark and reads past a stray mark (dos_lines.h).
class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  std::int16_t Open(FileServices& files, const FilePath& path);
  // Opens a list file, after putting whole a write of it that a crash cut short
  // (RepairInterruptedWrite).
  std::int16_t OpenList(FileServices& files, const FilePath& path);
  // Reads the list text `bytes`, already read into memory.
  void OpenBytes(std::string_view bytes);
  // Reads the next line into `line`. False when nothing was left to read (end of file
  // or an error, see Status()).
  bool ReadLine(std::string& line, std::size_t max_line = 255);
  // True when the next read would find the end of the text.
  bool Eof();
  std::int16_t Status() const { return status_; }
  // The number of the line in which a list's first stray mark stood; 0 for none yet.
  std::size_t StrayMarkLine() const { return stray_line_; }
  void Close();

 private:
  bool Fill();
  // Past the Ctrl-Z bytes at the read position: true when they end the text.
  bool EndsAtMark();
  int fd_ = -1;
  bool in_memory_ = false;
  bool list_ = false;  // a Ctrl-Z ends the text only as the end mark
  std::int16_t status_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  LineStops stops_;  // over the buffer's data, so that each byte is looked at once
  bool ended_ = false;
  std::size_t lines_ = 0;  // lines read so far
  std::size_t stray_line_ = 0;
};

// What a read, a write or a move of bytes came to: the bytes it took, and the DOS code
// of what stopped it short (kOk when nothing did). A failed one stopped at a fault that
// its status names; its bytes, done before the fault, are no count to go on from.
struct ByteCount {
  std::size_t bytes = 0;
  std::int16_t status = dos::kOk;
  bool failed = false;
};

// A file handled as a byte stream (DOS records of one byte).
class ByteFile {
 public:
  ByteFile();
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  // Opens an existing file for reading and writing (refused with 5 when read-only). At
  // an entry name (FilePath::Entry) a link is followed only to a file of its own owner,
  // checked against the file opened (kForeignLink, kDanglingLink otherwise).
  std::int16_t OpenExisting(FileServices& files, const FilePath& path);
  // Opens an existing file for reading only.
  std::int16_t OpenRead(FileServices& files, const FilePath& path);
  // Creates a new, empty file, or empties an existing one (refused with 5 when it is
  // read-only).
  std::int16_t Create(FileServices& files, const FilePath& path);
  // Opens a new file aside, for `path`: unnamed where the file system can (O_TMPFILE),
  // else under a hidden temporary name in the same directory, so that no one sees it
  // before Publish(). Its permission bits are those of `like`'s file (never more than
  // the umask allows), else 0666 less the umask. A link at `path` is never followed.
  std::int16_t CreateAside(FileServices& files, const FilePath& path, const ByteFile* like = nullptr);
  // Flushes the file aside to the disk and gives it its name in one step: a file or a
  // link of that name is replaced (with `replace`; else refused with 5), the directory
  // is flushed too. `made` receives the published file's identity.
  std::int16_t Publish(bool replace, FileIdentity* made = nullptr);
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `size` bytes; none at the end. An error before any byte fails.
  ByteCount Read(void* data, std::size_t size);
  // Writes `size` bytes: fewer, with the cause, on a full disk or a file size limit.
  // Any other error fails.
  ByteCount Write(const void* data, std::size_t size);
  // Moves up to `size` bytes from this file's position to `to`'s position inside the
  // kernel where it can (copy_file_range), else through a buffer: none at the end of
  // this file. A short count below what was available means the destination took no
  // more (with the cause); a destination that took nothing, or an error, fails.
  ByteCount CopyTo(ByteFile& to, std::size_t size);

  std::int64_t Size() const;
  // The open file's device and inode, with its size now.
  FileIdentity Identity() const;
  std::int64_t Position() const;
  std::int16_t Seek(std::int64_t offset);
  std::int16_t Truncate(std::int64_t length);
  std::int16_t Flush();  // to the disk (fsync)
  // Reserves the disk blocks for the file to grow to `size` bytes, its size unchanged,
  // so that its writes need not find blocks one by one. A hint: where the file system
  // cannot, or has no room, nothing happens and the writes find out. Truncate() gives
  // back what lies beyond the end.
  void Reserve(std::int64_t size);
  // Starts writing bytes [from, to) to the disk without waiting for them. A hint that
  // leaves Flush() less to do; Flush() still reports any write fault. Safe to call from
  // another thread while the file is written (WriteBehind does).
  void StartWriteBack(std::int64_t from, std::int64_t to) const;
  std::int16_t GetTime(FileTime& time) const;
  std::int16_t SetTime(const FileTime& time);
  // Closes; a failure to write back reports kWriteFault. A file aside that was never
  // published is removed.
  std::int16_t Close();

  struct Aside;

 private:
  int fd_ = -1;
  std::unique_ptr<Aside> aside_;
};

// Deletes an ordinary file (2 when absent, 5 when read-only or a directory).
std::int16_t DeleteFile(FileServices& files, const FilePath& path);
// Renames within the file system. Never replaces a file: a new name equal to the old
// one (letter case not counting) or naming an existing file is refused with 5.
std::int16_t RenameFile(FileServices& files, const FilePath& from, const FilePath& to);

// A file moved into another directory by renaming it: the file itself goes (its inode,
// date and size), in one step that needs no free space and that a crash cannot cut.
// The target's rules are a copy's: a file or a link of that name (in any letter case)
// is replaced, never written through; a directory or a read-only file there refuses the
// move (5). The source must be a regular file that is not read-only, or a link to one;
// a link moves as the link, but only to a free name and where its text leads to the
// same file from the target directory. Otherwise, and across file systems, Move()
// gives kNotSameDevice and moves nothing: the caller copies instead. Both directories
// are flushed after the rename.
class FileMove {
 public:
  FileMove() = default;
  ~FileMove();
  FileMove(const FileMove&) = delete;
  FileMove& operator=(const FileMove&) = delete;

  std::int16_t Move(FileServices& files, const FilePath& from, const FilePath& to);
  // The refusal came from the source's side: its directory gives up no names.
  bool SourceRefused() const { return source_refused_; }
  // Renames the moved file back to its old name, only while the target name still holds
  // it and never over anything that took the old name meanwhile (5 then).
  std::int16_t Undo();

 private:
  void Reset();
  int from_dir_ = -1, to_dir_ = -1;  // the two directories, held so that Undo finds them
  std::string from_name_, to_name_;
  FileIdentity file_;
  bool moved_ = false;
  bool source_refused_ = false;
};

// Whether a name is a hidden temporary file that a save or a copy left behind when it
// was cut short: one whose process on this host is gone (RemoveLeftoverFiles removes
// those), or the ".quaylot-save-XXXXXX" of earlier versions, which tells no process.
bool IsInterruptedWriteName(std::string_view name);

// What the hidden name of a temporary file written aside (by a save or a copy) tells of
// the process that made it; nullopt for a name of any other form.
struct TempFileMaker {
  std::string host_tag;    // a short hash of the maker's host name
  std::string process;     // its process id there
  bool this_host = false;  // made on this host
  bool running = false;    // ... by a process that still runs
};
std::optional<TempFileMaker> TempFileMakerOf(std::string_view name);

// How old (since its last change) a temporary file of any host must be before a load
// removes it. A save or a copy in progress changes its file with every write; on a
// shared directory, another host's process cannot be asked whether it still runs.
inline constexpr std::int64_t kTempFileLifetimeNs = 24LL * 3600 * 1'000'000'000;

// Whether the file name `path` (a link not followed) is still the file `made`: the same
// device and inode, and its full size.
bool StillHolds(FileServices& files, const FilePath& path, const FileIdentity& made);
// Whether the name `path`, a link followed, still leads to the file `read` at its size.
bool StillLeadsTo(FileServices& files, const FilePath& path, const FileIdentity& read);
// Deletes the file named `path` only while it is still the file `made`.
std::int16_t DeleteIfStillHolds(FileServices& files, const FilePath& path, const FileIdentity& made);
// Creates a file that does not exist yet with `content`, whole or not at all; never
// through a link (a dangling link gives kDanglingLink), never over a file that appeared
// meanwhile (5).
std::int16_t CreateNewFile(FileServices& files, const FilePath& path, std::string_view content);

// The link rules for list files: 0 for a name that is no link, or a chain of links that
// ends in a file of the links' own owner (the rule of the kernel's protected_symlinks);
// kDanglingLink when the chain ends in no file, kForeignLink when another owns it; 2
// when there is nothing of that name at all.
std::int16_t CheckListLink(FileServices& files, const FilePath& path);

// Removes the temporary files that a save or a copy left in the directory of `path`
// (and in that of the file it links to) when the process that made them is gone, or
// when they are older than kTempFileLifetimeNs, whichever host made them. With
// `list_directory_swept` (DirectoryTable::RemoveLeftovers did it while reading the
// directory) only the linked file's directory, if another, is looked through.
void RemoveLeftoverFiles(FileServices& files, const FilePath& path, bool list_directory_swept = false);

// Whether two paths name the same existing file (same device and inode), whatever
// their spelling.
bool SameFile(FileServices& files, const FilePath& a, const FilePath& b);
// Whether a DOS-style directory text names an existing directory.
bool DirectoryExists(FileServices& files, std::string_view dir);
// The drive letter (upper case) a DOS-style path begins with when no QUAYLOT_DRIVE_X
// maps it, so that a notice can name the cause of its "path not found".
std::optional<char> UnmappedDrive(std::string_view path);

// One entry of a directory as a whole-directory listing gives it: hidden names too,
// links followed (a link that leads nowhere is kOther).
struct DirectoryItem {
  enum class Kind { kRegular, kDirectory, kOther };
  std::string name;  // as on disk
  Kind kind = Kind::kOther;
  std::int64_t size = 0;
  FileTime time;
  std::uint64_t device = 0, inode = 0;  // the same pair means the same file
  std::int64_t changed_ns = 0;          // the last change of the file or its status (ctime)
};
// Every entry of a directory but "." and "..", in the order the directory gives them;
// `self`, when given, receives the directory's own identity.
std::int16_t ListDirectory(FileServices& files, std::string_view dir, std::vector<DirectoryItem>& items,
                           DirectoryItem* self = nullptr);

// The host path for a DOS-style path, resolved by the path rules; nullopt with the
// result code when a directory part is missing or a drive unmapped.
std::optional<std::string> HostPath(FileServices& files, const FilePath& path, std::int16_t& status);

}  // namespace quaylot
