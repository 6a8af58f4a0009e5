// SPDX-License-Identifier: MIT
#include "archive/archive_description.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "archive/archive_functions.h"
#include "archive/archive_signature.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Looks through an archive with libarchive for a description file at its top. Source feeds the
// reader from a file or from memory, in chunks and within an input budget, through three C
// callbacks. Read walks the entry headers, returns FILE_ID.DIZ as soon as it is read and keeps a
// DESC.SDI in reserve until the search ends. Both public readers first ask the ArchiveLibrary for
// its functions; without them, a signature check decides whether the missing reader is worth
// reporting.
constexpr std::size_t kChunk = 64 * 1024;

// Where the archive's bytes come from, with the input budget kept in one place.
class Source {
 public:
  // A null `file` selects the memory. Source owns neither the file, the bytes nor the function
  // table, so all must outlive it; a file must stand at its start, since position_ begins at 0.
  Source(const ArchiveFunctions& functions, ByteFile* file, std::string_view memory, std::int64_t max_input)
      : functions_(functions),
        file_(file),
        memory_(memory),
        // Taken once: the reader seeks from the end again and again.
        size_(file != nullptr ? file->Size() : static_cast<std::int64_t>(memory.size())),
        max_input_(max_input) {
    // Not cleared: every byte handed on was read into it first.
    if (file_ != nullptr) buffer_.reset(new char[kChunk]);
  }

  std::int64_t Size() const { return size_; }
  bool OverBudget() const { return over_budget_; }

  la_ssize_t Read(struct archive* a, const void** out) {
    // The budget counts bytes handed over, so a stretch read again after a seek back is charged
    // again, while skipped bytes are free. The flag lets the caller tell a spent budget from
    // damage, as libarchive reports both as a failed read.
    if (taken_ >= max_input_) {
      over_budget_ = true;
      functions_.set_error(a, EIO, "%s", "input budget spent");
      return -1;
    }
    // With a budget of 100000 bytes, full reads give 65536, then 34464, and the next call is
    // refused.
    const auto room = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, max_input_ - taken_));
    if (file_ == nullptr) {
      const std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(position_, Size()));
      // At the end of the memory this gives 0 bytes, which libarchive takes as the end of the
      // input. The pointer handed out leads straight into the caller's bytes, without a copy.
      const std::size_t n = std::min(room, memory_.size() - at);
      *out = memory_.data() + at;
      position_ += static_cast<std::int64_t>(n);
      taken_ += static_cast<std::int64_t>(n);
      return static_cast<la_ssize_t>(n);
    }
    const ByteCount n = file_->Read(buffer_.get(), room);
    if (n.failed) {
      functions_.set_error(a, EIO, "%s", "read fault");
      return -1;
    }
    *out = buffer_.get();
    position_ += static_cast<std::int64_t>(n.bytes);
    taken_ += static_cast<std::int64_t>(n.bytes);
    return static_cast<la_ssize_t>(n.bytes);
  }

  // Returns the new position, with targets past the end pulled back to it: in 1000 bytes, -22 from
  // SEEK_END gives 978 and 2000 from SEEK_SET gives 1000. position_ changes only after the file
  // has moved, so a failed seek leaves it as it was.
  la_int64_t Seek(la_int64_t offset, int whence) {
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target = position_ + offset;
    if (whence == SEEK_END) target = Size() + offset;
    if (target < 0) return ARCHIVE_FATAL;
    target = std::min(target, Size());
    // The file stands where the reads left it: a seek to there moves nothing.
    if (file_ != nullptr && target != position_ && file_->Seek(target) != dos::kOk) return ARCHIVE_FATAL;
    position_ = target;
    return target;
  }

  la_int64_t Skip(la_int64_t request) {
    const std::int64_t from = position_;
    const la_int64_t to = Seek(std::min<std::int64_t>(request, Size() - position_), SEEK_CUR);
    // Reports the bytes really passed: at 900 of 1000, a request for 500 gives 100. A failed seek
    // gives 0, and libarchive then reads its way forward instead.
    return to < 0 ? 0 : to - from;
  }

 private:
  const ArchiveFunctions& functions_;
  ByteFile* file_;
  std::string_view memory_;
  std::int64_t size_;
  std::int64_t max_input_;
  std::unique_ptr<char[]> buffer_;
  // For a file this must equal the file's own position, because Seek leaves out the move when the
  // target is already here.
  std::int64_t position_ = 0;
  std::int64_t taken_ = 0;
  bool over_budget_ = false;
};

// `data` is the Source that Read registers with read_set_callback_data; the callbacks borrow it
// and never free it.
la_ssize_t ReadCallback(struct archive* a, void* data, const void** out) { return static_cast<Source*>(data)->Read(a, out); }
la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
  return static_cast<Source*>(data)->Seek(offset, whence);
}
la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) { return static_cast<Source*>(data)->Skip(request); }

using ArchivePtr = std::unique_ptr<struct archive, decltype(&::archive_read_free)>;

void SupportFormats(const ArchiveFunctions& functions, struct archive* a) {
  // The ZIP reader that works from the central directory: passing over an entry then
  // reads nothing, and no entry is decompressed just to find where the next begins.
  functions.read_support_format_zip_seekable(a);
  functions.read_support_format_lha(a);
  functions.read_support_format_rar(a);
  functions.read_support_format_rar5(a);
  functions.read_support_format_7zip(a);
  functions.read_support_format_tar(a);
  functions.read_support_format_cab(a);
  for (FilterSupport filter : functions.built_in_filters) filter(a);
}

// Only an entry at the top of the archive counts ("./" in front allowed, as tar
// writes it); a name with any other path part is never taken.
DescriptionSource SourceOf(const char* pathname) {
  if (pathname == nullptr) return DescriptionSource::kNone;
  std::string_view name(pathname);
  // One "./" is removed and case is ignored: "./File_Id.diz" counts, while "docs/FILE_ID.DIZ" and
  // "././FILE_ID.DIZ" do not.
  if (name.substr(0, 2) == "./") name.remove_prefix(2);
  const std::string upper = UpperCase(name);
  if (upper == "FILE_ID.DIZ") return DescriptionSource::kFileIdDiz;
  if (upper == "DESC.SDI") return DescriptionSource::kDescSdi;
  return DescriptionSource::kNone;
}

// The link tests are needed beside the type, since a hard link can be listed as a regular file
// though its content belongs to another entry.
bool IsPlainEntry(const ArchiveFunctions& functions, struct archive_entry* entry) {
  return functions.entry_filetype(entry) == AE_IFREG && functions.entry_hardlink(entry) == nullptr &&
         functions.entry_symlink(entry) == nullptr;
}

// Reads at most `cap` bytes of the current entry; never more, whatever its header says.
bool ReadEntryText(const ArchiveFunctions& functions, struct archive* a, std::size_t cap, std::string& text) {
  // The text is sized to `cap` first and cut to what arrived: with a cap of 65536, an entry of
  // 70000 bytes gives its first 65536 and still counts as success. On a read error the part
  // already read is dropped.
  text.assign(cap, '\0');
  std::size_t have = 0;
  while (have < cap) {
    const la_ssize_t n = functions.read_data(a, text.data() + have, cap - have);
    if (n < 0) {
      text.clear();
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  text.resize(have);
  return true;
}

ArchiveDescription Read(const ArchiveFunctions& functions, Source& source, const ArchiveLimits& limits) {
  ArchiveDescription result;
  ArchivePtr archive(functions.read_new(), functions.read_free);
  if (!archive) return result;
  struct archive* a = archive.get();
  SupportFormats(functions, a);
  functions.read_set_read_callback(a, ReadCallback);
  functions.read_set_seek_callback(a, SeekCallback);
  functions.read_set_skip_callback(a, SkipCallback);
  functions.read_set_callback_data(a, &source);
  if (functions.read_open1(a) != ARCHIVE_OK) return result;  // no archive of a known kind

  ArchiveDescription sdi;
  std::int64_t passed_over = 0;
  for (std::size_t seen = 0;; ++seen) {
    struct archive_entry* entry = nullptr;
    const int status = functions.read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still comes with a usable entry; only the statuses below it, the real failures,
    // end the search.
    if (status < ARCHIVE_WARN || entry == nullptr) {
      result.problem = source.OverBudget() ? "too large to look through" : "damaged";
      break;
    }
    // Tested after the end of the archive, so one with exactly max_entries entries is searched in
    // full; the next header is what stops it.
    if (seen >= limits.max_entries) {
      result.problem = "too many entries to look through";
      break;
    }
    const DescriptionSource kind = SourceOf(functions.entry_pathname(entry));
    // The first DESC.SDI read is kept and later ones are passed over, but FILE_ID.DIZ stays
    // wanted, so it wins even when it comes last.
    const bool wanted = kind == DescriptionSource::kFileIdDiz ||
                        (kind == DescriptionSource::kDescSdi && sdi.source == DescriptionSource::kNone);
    if (wanted && IsPlainEntry(functions, entry)) {
      ArchiveDescription found;
      if (!ReadEntryText(functions, a, limits.max_description, found.text)) {
        result.problem = functions.entry_is_encrypted(entry) ? "encrypted" : "damaged";
        break;
      }
      found.source = kind;
      if (kind == DescriptionSource::kFileIdDiz) return found;
      sdi = std::move(found);
      continue;
    }
    // Passing over an entry of any format but ZIP may mean decompressing it: its
    // declared size counts against the budget, and an unknown size ends the search.
    if ((functions.format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP) {
      if (!functions.entry_size_is_set(entry)) {
        result.problem = "too large to look through";
        break;
      }
      passed_over += std::max<std::int64_t>(functions.entry_size(entry), 0);
      // The declared sizes add up: with the limit at 256 MiB, entries of 200 and 100 MiB end the
      // search at the second, though neither exceeds it alone.
      if (passed_over > limits.max_passed_over) {
        result.problem = "too large to look through";
        break;
      }
    }
  }
  // A DESC.SDI already read is returned even when the search broke off later; the problem is then
  // dropped.
  if (sdi.source != DescriptionSource::kNone) return sdi;
  return result;
}

ArchiveDescription ReaderMissing(const ArchiveLibrary& library) {
  ArchiveDescription result;
  result.reader_missing = library.Problem();
  return result;
}

}  // namespace

ArchiveDescription ReadArchiveDescription(FileServices& files, const FilePath& path, const ArchiveLimits& limits,
                                          const ArchiveLibrary& library) {
  ByteFile file;
  if (file.OpenRead(files, path) != dos::kOk) return {};
  const ArchiveFunctions* functions = library.Functions();
  // The signature check moves the file's position, which does no harm here because this branch
  // returns without building a Source.
  if (functions == nullptr) return HasArchiveSignature(file) ? ReaderMissing(library) : ArchiveDescription{};
  Source source(*functions, &file, {}, limits.max_input);
  return Read(*functions, source, limits);
}

ArchiveDescription ReadArchiveDescription(std::string_view bytes, const ArchiveLimits& limits,
                                          const ArchiveLibrary& library) {
  const ArchiveFunctions* functions = library.Functions();
  if (functions == nullptr) {
    // For input shorter than kZipEndSearch the subtraction gives 0, so `end` is the whole input.
    const std::string_view end = bytes.substr(bytes.size() - std::min(bytes.size(), kZipEndSearch));
    return HasArchiveSignature(bytes, end) ? ReaderMissing(library) : ArchiveDescription{};
  }
  Source source(*functions, nullptr, bytes, limits.max_input);
  return Read(*functions, source, limits);
}

std::string_view DescriptionSourceName(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::kFileIdDiz: return "FILE_ID.DIZ";
    case DescriptionSource::kDescSdi: return "DESC.SDI";
    case DescriptionSource::kDescriptionFile: return "DESCRIPT.ION";
    case DescriptionSource::kNone: break;
  }
  return "";
}

}  // namespace quaylot
