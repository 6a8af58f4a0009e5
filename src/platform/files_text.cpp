// Reading DOS text files line by line.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/files.h"
#include "platform/files_resolve.h"

namespace quaylot {

using namespace files_detail;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMinimumBuffer = 4096;

// High bit set in each byte of `word` that is zero, and only there.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) const char* FindLineStopAvx2(const char* p, const char* end) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), z = _mm256_set1_epi8(kCtrlZ);
  while (end - p >= 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hits = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf)), _mm256_cmpeq_epi8(block, z));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 32;
  }
  while (p < end && *p != '\r' && *p != '\n' && *p != kCtrlZ) ++p;
  return p;
}
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first CR, LF or Ctrl-Z in [p, end), or end: sixteen bytes at a time where the
// processor has SSE2, else eight.
const char* FindLineStop(const char* p, const char* end) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2) return FindLineStopAvx2(p, end);
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), z = _mm_set1_epi8(kCtrlZ);
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                      _mm_cmpeq_epi8(block, z));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kCr = kOnes * '\r', kLf = kOnes * '\n', kZ = kOnes * kCtrlZ;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t stops = ZeroBytes(word ^ kCr) | ZeroBytes(word ^ kLf) | ZeroBytes(word ^ kZ);
    if (stops != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(stops) >> 3);
      } else {
        return p + (std::countl_zero(stops) >> 3);
      }
    }
    p += 8;
  }
  while (p < end && *p != '\r' && *p != '\n' && *p != kCtrlZ) ++p;
  return p;
}

}  // namespace

TextReader::TextReader() = default;

TextReader::~TextReader() { Close(); }

std::int16_t TextReader::Open(const FilePath& path) {
  Close();
  status_ = dos::kOk;
  pos_ = end_ = 0;
  ended_ = false;
  struct stat st;
  if (const std::int16_t status = OpenExistingFile(path, O_RDONLY, fd_, &st)) {
    fd_ = -1;
    status_ = status;
    return status;
  }
  // A device (a list file linked to /dev/zero, say) is no text file and may never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    Close();
    status_ = dos::kAccessDenied;
    return status_;
  }
  // A small file needs no large buffer: one read takes it whole and the next finds the
  // end, and a reader per file costs no more than the file's own size.
  std::size_t size = kBufferSize;
  if (S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(kBufferSize)) {
    size = std::max<std::size_t>(kMinimumBuffer, static_cast<std::size_t>(st.st_size) + 1);
  }
  if (buffer_.size() < size) buffer_.resize(size);
  return dos::kOk;
}

bool TextReader::Fill() {
  pos_ = end_ = 0;
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status_ = errno == EISDIR ? dos::kAccessDenied : dos::kReadFault;
    ended_ = true;
    return false;
  }
}

bool TextReader::ReadLine(std::string& line, std::size_t max_line) {
  line.clear();
  if (fd_ < 0 || ended_) return false;
  if (pos_ == end_ && !Fill()) return false;
  if (buffer_[pos_] == kCtrlZ) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const char* data = buffer_.data();
    const char* stop = FindLineStop(data + pos_, data + end_);
    const std::size_t room = max_line > line.size() ? max_line - line.size() : 0;
    line.append(data + pos_, std::min(room, static_cast<std::size_t>(stop - (data + pos_))));
    pos_ = static_cast<std::size_t>(stop - data);
    if (pos_ == end_) {
      if (!Fill()) return status_ == dos::kOk;  // a last line without a line end
      continue;
    }
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      ended_ = true;
      return true;
    }
    ++pos_;
    // CR LF is one line end, even when the buffer ends between the two.
    if (c == '\r' && (pos_ < end_ || Fill()) && buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

bool TextReader::Eof() {
  if (fd_ < 0 || ended_) return true;
  if (pos_ == end_ && !Fill()) return true;
  return buffer_[pos_] == kCtrlZ;
}

void TextReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pos_ = end_ = 0;
  ended_ = true;
}

}  // namespace quaylot
