#include "archive/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "text/text.h"

namespace quaylot {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Where the archive's bytes come from, with the input budget kept in one place.
class Source {
 public:
  Source(ByteFile* file, std::string_view memory, std::int64_t max_input)
      : file_(file), memory_(memory), max_input_(max_input) {
    if (file_ != nullptr) buffer_.resize(kChunk);
  }

  std::int64_t Size() const { return file_ != nullptr ? file_->Size() : static_cast<std::int64_t>(memory_.size()); }
  bool OverBudget() const { return over_budget_; }

  la_ssize_t Read(struct archive* a, const void** out) {
    if (taken_ >= max_input_) {
      over_budget_ = true;
      archive_set_error(a, EIO, "input budget spent");
      return -1;
    }
    const auto room = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, max_input_ - taken_));
    if (file_ == nullptr) {
      const std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(position_, Size()));
      const std::size_t n = std::min(room, memory_.size() - at);
      *out = memory_.data() + at;
      position_ += static_cast<std::int64_t>(n);
      taken_ += static_cast<std::int64_t>(n);
      return static_cast<la_ssize_t>(n);
    }
    std::int16_t status = dos::kOk;
    const long n = file_->Read(buffer_.data(), room, status);
    if (n < 0) {
      archive_set_error(a, EIO, "read fault");
      return -1;
    }
    *out = buffer_.data();
    position_ += n;
    taken_ += n;
    return n;
  }

  la_int64_t Seek(la_int64_t offset, int whence) {
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target = position_ + offset;
    if (whence == SEEK_END) target = Size() + offset;
    if (target < 0) return ARCHIVE_FATAL;
    target = std::min(target, Size());
    if (file_ != nullptr && file_->Seek(target) != dos::kOk) return ARCHIVE_FATAL;
    position_ = target;
    return target;
  }

  la_int64_t Skip(la_int64_t request) {
    const std::int64_t from = position_;
    const la_int64_t to = Seek(std::min<std::int64_t>(request, Size() - position_), SEEK_CUR);
    return to < 0 ? 0 : to - from;
  }

 private:
  ByteFile* file_;
  std::string_view memory_;
  std::int64_t max_input_;
  std::vector<char> buffer_;
  std::int64_t position_ = 0;
  std::int64_t taken_ = 0;
  bool over_budget_ = false;
};

la_ssize_t ReadCallback(struct archive* a, void* data, const void** out) { return static_cast<Source*>(data)->Read(a, out); }
la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
  return static_cast<Source*>(data)->Seek(offset, whence);
}
la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) { return static_cast<Source*>(data)->Skip(request); }

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;

using FilterSupport = int (*)(struct archive*);

// Decompression filters built into libarchive. A filter that would run an outside
// program (libarchive says so with a warning) is left out.
bool FilterIsBuiltIn(FilterSupport support) {
  ArchivePtr probe(archive_read_new());
  return probe && support(probe.get()) == ARCHIVE_OK;
}

void SupportFormats(struct archive* a) {
  // The ZIP reader that works from the central directory: passing over an entry then
  // reads nothing, and no entry is decompressed just to find where the next begins.
  archive_read_support_format_zip_seekable(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cab(a);
  static const bool kFilters[] = {FilterIsBuiltIn(archive_read_support_filter_gzip),
                                  FilterIsBuiltIn(archive_read_support_filter_bzip2),
                                  FilterIsBuiltIn(archive_read_support_filter_xz),
                                  FilterIsBuiltIn(archive_read_support_filter_lzma),
                                  FilterIsBuiltIn(archive_read_support_filter_zstd),
                                  FilterIsBuiltIn(archive_read_support_filter_compress)};
  const FilterSupport filters[] = {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                                   archive_read_support_filter_xz,   archive_read_support_filter_lzma,
                                   archive_read_support_filter_zstd, archive_read_support_filter_compress};
  for (std::size_t i = 0; i < std::size(filters); ++i) {
    if (kFilters[i]) filters[i](a);
  }
}

// Only an entry at the top of the archive counts ("./" in front allowed, as tar
// writes it); a name with any other path part is never taken.
DescriptionSource SourceOf(const char* pathname) {
  if (pathname == nullptr) return DescriptionSource::kNone;
  std::string_view name(pathname);
  if (name.substr(0, 2) == "./") name.remove_prefix(2);
  const std::string upper = UpperCase(name);
  if (upper == "FILE_ID.DIZ") return DescriptionSource::kFileIdDiz;
  if (upper == "DESC.SDI") return DescriptionSource::kDescSdi;
  return DescriptionSource::kNone;
}

bool IsPlainEntry(struct archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
         archive_entry_symlink(entry) == nullptr;
}

// Reads at most `cap` bytes of the current entry; never more, whatever its header says.
bool ReadEntryText(struct archive* a, std::size_t cap, std::string& text) {
  text.assign(cap, '\0');
  std::size_t have = 0;
  while (have < cap) {
    const la_ssize_t n = archive_read_data(a, text.data() + have, cap - have);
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

ArchiveDescription Read(Source& source, const ArchiveLimits& limits) {
  ArchiveDescription result;
  ArchivePtr archive(archive_read_new());
  if (!archive) return result;
  struct archive* a = archive.get();
  SupportFormats(a);
  archive_read_set_read_callback(a, ReadCallback);
  archive_read_set_seek_callback(a, SeekCallback);
  archive_read_set_skip_callback(a, SkipCallback);
  archive_read_set_callback_data(a, &source);
  if (archive_read_open1(a) != ARCHIVE_OK) return result;  // no archive of a known kind

  ArchiveDescription sdi;
  std::int64_t passed_over = 0;
  for (std::size_t seen = 0;; ++seen) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN || entry == nullptr) {
      result.problem = source.OverBudget() ? "too large to look through" : "damaged";
      break;
    }
    if (seen >= limits.max_entries) {
      result.problem = "too many entries to look through";
      break;
    }
    const DescriptionSource kind = SourceOf(archive_entry_pathname(entry));
    const bool wanted = kind == DescriptionSource::kFileIdDiz ||
                        (kind == DescriptionSource::kDescSdi && sdi.source == DescriptionSource::kNone);
    if (wanted && IsPlainEntry(entry)) {
      ArchiveDescription found;
      if (!ReadEntryText(a, limits.max_description, found.text)) {
        result.problem = archive_entry_is_encrypted(entry) ? "encrypted" : "damaged";
        break;
      }
      found.source = kind;
      if (kind == DescriptionSource::kFileIdDiz) return found;
      sdi = std::move(found);
      continue;
    }
    // Passing over an entry of any format but ZIP may mean decompressing it: its
    // declared size counts against the budget, and an unknown size ends the search.
    if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP) {
      if (!archive_entry_size_is_set(entry)) {
        result.problem = "too large to look through";
        break;
      }
      passed_over += std::max<std::int64_t>(archive_entry_size(entry), 0);
      if (passed_over > limits.max_passed_over) {
        result.problem = "too large to look through";
        break;
      }
    }
  }
  if (sdi.source != DescriptionSource::kNone) return sdi;
  return result;
}

}  // namespace

ArchiveDescription ReadArchiveDescription(const FilePath& path, const ArchiveLimits& limits) {
  ByteFile file;
  if (file.OpenRead(path) != dos::kOk) return {};
  Source source(&file, {}, limits.max_input);
  return Read(source, limits);
}

ArchiveDescription ReadArchiveDescription(std::string_view bytes, const ArchiveLimits& limits) {
  Source source(nullptr, bytes, limits.max_input);
  return Read(source, limits);
}

std::string_view DescriptionSourceName(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::kFileIdDiz: return "FILE_ID.DIZ";
    case DescriptionSource::kDescSdi: return "DESC.SDI";
    case DescriptionSource::kNone: break;
  }
  return "";
}

}  // namespace quaylot
