// SPDX-License-Identifier: MIT
#include "list/list_write.h"

#include <string>

#include "list/list_file.h"
#include "platform/file_lock.h"
#include "platform/rescue_file.h"

namespace quaylot {
namespace {

// Lines of another program are written back as it wrote them, however long.
constexpr std::size_t kTheirLineRoom = 65536;
// The file may have grown past what a list holds while ours shrank: the merge decides.
constexpr std::size_t kTheirMaxLines = 2 * kMaxLines;
// Writes that another program's unlocked write into the file spoilt, before ours goes to
// a rescue file instead.
constexpr int kWriteTries = 3;

std::string Joined(const std::vector<MergeLine>& lines) {
  std::string content;
  for (const MergeLine& line : lines) {
    content += line.text;
    content += "\r\n";
  }
  return content;
}

// The list file's bytes as lines, read as the loader reads them; false when there are
// more than the merge takes.
bool ReadTheirs(std::string_view bytes, std::vector<MergeLine>& theirs) {
  TextReader reader;
  reader.OpenBytes(bytes);
  std::string line;
  do {
    if (theirs.size() == kTheirMaxLines) return false;
    reader.ReadLine(line, kTheirLineRoom);
    theirs.push_back(MergeLine{HeldForm(line), line});
  } while (!reader.Eof());
  return true;
}

std::vector<std::string> KeysOf(const std::vector<MergeLine>& lines) {
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (const MergeLine& line : lines) keys.push_back(line.key);
  return keys;
}

void WrittenAs(Program& program, const FilePath& path, std::vector<std::string> keys) {
  program.LoadedList.Path = path.Text();
  program.LoadedList.Lines = std::move(keys);
}

// The file stays as the other program left it (`theirs`), ours goes to a rescue file.
void Rescue(Program& program, const FilePath& path, const std::vector<MergeLine>& ours,
            const std::vector<MergeLine>& theirs, ListWrite& result) {
  result.clashed = true;
  result.status = RescueListLines(path, ours, result.rescue_path);
  if (result.status == dos::kOk) WrittenAs(program, path, KeysOf(theirs));
}

}  // namespace

std::int16_t RescueListLines(const FilePath& path, const std::vector<MergeLine>& ours, std::string& written) {
  return WriteRescueFile(path.Text(), Joined(ours), written);
}

ListWrite WriteListFile(Program& program, const FilePath& path, const std::vector<MergeLine>& ours) {
  ListWrite result;
  // Without a base for this file (a list that was never loaded), the file as it is now
  // is taken for the base: ours is written as it stands.
  const bool known = program.LoadedList.Path == path.Text();
  for (int attempt = 1;; ++attempt) {
    FileLock lock;
    result.status = lock.Acquire(program.files, path);
    if (result.status == dos::kFileNotFound) {
      // Whole or not at all, and never through a link.
      result.status = CreateNewFile(program.files, path, Joined(ours));
      std::int16_t found = dos::kOk;
      if (result.status == dos::kAccessDenied && attempt < kWriteTries && FindFile(program.files, path, found)) {
        continue;  // made meanwhile by another program: merged with it
      }
      if (result.status == dos::kOk) WrittenAs(program, path, KeysOf(ours));
      return result;
    }
    if (result.status != dos::kOk) return result;
    if (lock.IsDevice()) {
      result.status = lock.WriteDevice(Joined(ours));
      return result;
    }
    // Read, merged and written under the locks, and under the lease where there is one,
    // so that no other process opens the file in between.
    std::string bytes;
    if ((result.status = lock.ReadAll(bytes)) != dos::kOk) return result;
    std::vector<MergeLine> theirs;
    bool clash = !ReadTheirs(bytes, theirs);
    std::vector<MergeLine> merged;
    if (!clash) {
      MergeResult merge = MergeLines(known ? program.LoadedList.Lines : KeysOf(theirs), ours, theirs);
      clash = merge.clash || merge.lines.size() > static_cast<std::size_t>(kMaxLines);
      merged = std::move(merge.lines);
    }
    if (clash) {
      Rescue(program, path, ours, theirs, result);
      return result;
    }
    // Unchanged bytes are not written.
    const InPlaceWrite write = lock.Write(bytes, Joined(merged));
    if ((result.status = write.status) != dos::kOk) return result;
    if (write.verified) {
      // The base is what we wrote: what others appended behind it is theirs next time.
      WrittenAs(program, path, KeysOf(merged));
      return result;
    }
    // A program that takes no lock wrote into the file meanwhile: merged again with the
    // file as it is now, until it holds what was written, or ours goes to a rescue file.
    if (attempt == kWriteTries) {
      theirs.clear();
      if ((result.status = lock.ReadAll(bytes)) != dos::kOk) return result;
      ReadTheirs(bytes, theirs);
      Rescue(program, path, ours, theirs, result);
      return result;
    }
  }
}

}  // namespace quaylot
