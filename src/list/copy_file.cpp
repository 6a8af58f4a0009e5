// SPDX-License-Identifier: MIT
#include "list/copy_file.h"

#include <optional>

#include "platform/write_behind.h"

namespace quaylot {
namespace {

// Few calls for a large file, and still a progress display that moves several times a
// second on a slow disk. The write behind goes to the disk a chunk at a time.
constexpr std::size_t kChunk = std::size_t{8} << 20;

}  // namespace

// CopyOk turns true only as the last step, after every byte arrived and the copy has its
// name: Sell and Hurl delete the source on the strength of it. The copy is written aside
// and named only when whole, so that an interrupted copy never leaves a cut file under
// the real name, and a link at that name is replaced, never written through.
void CopyFile(Program& program, const FilePath& source_path, const FilePath& destination_path, const CopyProgress& progress,
              FileIdentity* made, FileIdentity* read) {
  program.CopyOk = false;
  // Copying a file onto itself would replace the only copy there is.
  if (SameFile(program.files, source_path, destination_path)) return;

  ByteFile source;
  if (source.OpenExisting(program.files, source_path) != dos::kOk) return;
  ByteFile destination;
  // The copy is no more readable than its source (a link's target) is.
  if (destination.CreateAside(program.files, destination_path, &source) != dos::kOk) {
    source.Close();
    return;
  }

  const std::int64_t total = source.Size();
  std::int64_t copied = 0;
  bool complete = false;
  // A long copy gets its blocks at once, and, as it is flushed before it is named, its
  // pages go to the disk while it is made.
  std::optional<WriteBehind> write_behind;
  if (total > static_cast<std::int64_t>(kChunk)) {
    destination.Reserve(total);
    write_behind.emplace(destination);
  }
  for (;;) {
    const ByteCount moved = source.CopyTo(destination, kChunk);
    if (moved.failed) break;
    if (moved.bytes == 0) {
      complete = moved.status == dos::kOk;
      break;
    }
    copied += static_cast<std::int64_t>(moved.bytes);
    if (write_behind) write_behind->WrittenUpTo(copied);
    if (progress && !progress(copied, total)) break;
    // Fewer bytes than asked with a fault: the destination took no more.
    if (moved.status != dos::kOk) break;
  }

  write_behind.reset();
  // A source that shrank meanwhile leaves blocks reserved past the copy's end.
  if (complete && copied < total) destination.Truncate(copied);

  FileTime time;
  if (source.GetTime(time) == dos::kOk) destination.SetTime(time);
  if (read != nullptr) {
    *read = source.Identity();
    read->size = copied;
  }
  source.Close();
  const bool published = complete && destination.Publish(true, made) == dos::kOk;
  const std::int16_t closed = destination.Close();
  program.CopyOk = published && closed == dos::kOk;
}

}  // namespace quaylot
