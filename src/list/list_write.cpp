// SPDX-License-Identifier: MIT
#include "list/list_write.h"

#include "list/list_file.h"
#include "platform/file_lock.h"
#include "platform/rescue_file.h"

namespace quaylot {
namespace {

// Lines of another program are written back as it wrote them, however long.
constexpr std::size_t kTheirLineRoom = 65536;
// The file may have grown past what a list holds while ours shrank: the merge decides.
constexpr std::size_t kTheirMaxLines = 2 * kMaxLines;

std::string Joined(const std::vector<MergeLine>& lines) {
  std::string content;
  for (const MergeLine& line : lines) {
    content += line.text;
    content += "\r\n";
  }
  return content;
}

enum class TheirRead { kRead, kNotText, kTooLong, kFailed };

// The list file as it is now, read as the loader reads it.
TheirRead ReadTheirs(FileServices& files, const FilePath& path, std::vector<MergeLine>& theirs, std::int16_t& status) {
  TextReader reader;
  status = reader.Open(files, path);
  if (status == dos::kAccessDenied) return TheirRead::kNotText;  // a device: nothing to merge
  if (status != dos::kOk) return TheirRead::kFailed;
  std::string line;
  do {
    if (theirs.size() == kTheirMaxLines) return TheirRead::kTooLong;
    reader.ReadLine(line, kTheirLineRoom);
    if ((status = reader.Status()) != dos::kOk) return TheirRead::kFailed;
    theirs.push_back(MergeLine{HeldForm(line), line});
  } while (!reader.Eof());
  status = reader.Status();
  return status == dos::kOk ? TheirRead::kRead : TheirRead::kFailed;
}

std::vector<std::string> KeysOf(const std::vector<MergeLine>& lines) {
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (const MergeLine& line : lines) keys.push_back(line.key);
  return keys;
}

}  // namespace

std::int16_t RescueListLines(const FilePath& path, const std::vector<MergeLine>& ours, std::string& written) {
  return WriteRescueFile(path.Text(), Joined(ours), written);
}

ListWrite WriteListFile(Program& program, const FilePath& path, const std::vector<MergeLine>& ours) {
  ListWrite result;
  FileLock lock;
  result.status = lock.Acquire(program.files, path);
  std::vector<MergeLine> merged = ours;
  // The file as the lock found it: no second search for its spelling.
  const FilePath file = result.status == dos::kOk ? lock.Locked() : path;
  if (result.status == dos::kOk) {
    std::vector<MergeLine> theirs;
    std::int16_t status = dos::kOk;
    const TheirRead read = ReadTheirs(program.files, file, theirs, status);
    if (read == TheirRead::kFailed) {
      result.status = status;
      return result;
    }
    bool clash = read == TheirRead::kTooLong;
    if (read == TheirRead::kRead) {
      // Without a base for this file (a list that was never loaded), the file as it is
      // now is taken for the base: ours is written as it stands.
      const bool known = program.LoadedList.Path == path.Text();
      MergeResult merge = MergeLines(known ? program.LoadedList.Lines : KeysOf(theirs), ours, theirs);
      clash = merge.clash || merge.lines.size() > static_cast<std::size_t>(kMaxLines);
      merged = std::move(merge.lines);
    }
    if (clash) {
      result.clashed = true;
      result.status = RescueListLines(path, ours, result.rescue_path);
      if (result.status == dos::kOk) {
        program.LoadedList.Path = path.Text();
        program.LoadedList.Lines = KeysOf(theirs);
      }
      return result;
    }
  } else if (result.status != dos::kFileNotFound) {
    return result;
  }
  // A list that someone holds open for writing keeps its file, so that what that
  // program writes later still lands in the list.
  const std::string content = Joined(merged);
  result.status = lock.OthersWriting() ? lock.Rewrite(content) : ReplaceFile(program.files, file, content);
  if (result.status == dos::kOk) {
    program.LoadedList.Path = path.Text();
    program.LoadedList.Lines = KeysOf(merged);
  }
  return result;
}

}  // namespace quaylot
