#include "convert/run_coded_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/run_codes.h"

namespace quaylot {
namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

bool IsSpecial(char c) { return c == kCr || c == kLf || c == kCtrlZ || c == kRunCodeLeadIn; }

// The first CR, LF, Ctrl-Z or run code lead-in in [p, end), or end. Nearly every byte is
// none of these, so the search runs sixteen bytes at a time where the processor allows.
const char* FindSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i lead_in = _mm_set1_epi8(kRunCodeLeadIn);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, ctrl_z), _mm_cmpeq_epi8(bytes, lead_in)));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  // All four are below 32: skip eight bytes at a time while none is.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (((word - 32 * kOnes) & ~word & kHighs) != 0) break;
    p += 8;
  }
#endif
  for (; p < end; ++p)
    if (IsSpecial(*p)) return p;
  return end;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Gathers the output and writes it in large blocks; large runs go out as they are.
class BlockWriter {
 public:
  static constexpr std::size_t kBufferSize = 128 * 1024;
  static constexpr std::size_t kWriteThrough = 16 * 1024;

  explicit BlockWriter(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

  bool Append(const char* data, std::size_t size) {
    if (size >= kWriteThrough) return Flush() && WriteAll(fd_, data, size, error_);
    if (kBufferSize - used_ < size && !Flush()) return false;
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return true;
  }

  bool AppendLine(std::string_view line) {
    if (kBufferSize - used_ < line.size() + 2 && !Flush()) return false;
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = kCr;
    buffer_[used_++] = kLf;
    return true;
  }

  bool Flush() {
    const bool written = WriteAll(fd_, buffer_.get(), used_, error_);
    used_ = 0;
    return written;
  }

  int Error() const { return error_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// Turns the input, block by block, into output lines. Lines that read exactly as they are
// written (no code, at most 255 characters, ended by CR LF) are passed on as whole runs of
// the block; every other line is gathered, expanded and written with its CR LF.
class TextConverter {
 public:
  explicit TextConverter(BlockWriter& out) : out_(out) {
    line_.reserve(kMaxLineLength);
    expanded_.reserve(kMaxLineLength);
  }

  // Converts the next block of input; false when writing failed.
  bool Feed(const char* p, const char* end);
  // Writes the last line when it had no end, or the one empty line of an empty input.
  bool Finish();

  bool Ended() const { return ended_; }
  bool LongLines() const { return long_lines_; }

 private:
  bool CommitRun();
  bool WriteLine(std::string_view line, bool has_code);
  // Steps over a line's end at `stop`.
  const char* EndLine(const char* stop);

  BlockWriter& out_;
  std::string line_;         // a line gathered across blocks or holding codes, cut at 255
  std::string expanded_;
  bool in_line_ = false;     // `line_` holds the start of a line not yet ended
  bool has_code_ = false;    // a lead-in was seen in it
  bool skip_lf_ = false;     // the last line ended with a CR: an LF right after it belongs to it
  bool ended_ = false;       // a Ctrl-Z ended the file
  bool wrote_line_ = false;
  bool long_lines_ = false;
  const char* run_begin_ = nullptr;
  const char* run_end_ = nullptr;
};

bool TextConverter::CommitRun() {
  const char* begin = run_begin_;
  const auto size = static_cast<std::size_t>(run_end_ - run_begin_);
  run_begin_ = run_end_ = nullptr;
  return size == 0 || out_.Append(begin, size);
}

bool TextConverter::WriteLine(std::string_view line, bool has_code) {
  if (has_code) {
    ExpandRunCodes(line, expanded_);
    line = expanded_;
  }
  wrote_line_ = true;
  if (line.size() > kQuaylotLineLength) long_lines_ = true;
  return out_.AppendLine(line);
}

const char* TextConverter::EndLine(const char* stop) {
  if (*stop == kCtrlZ) ended_ = true;
  skip_lf_ = *stop == kCr;
  return stop + 1;
}

bool TextConverter::Feed(const char* p, const char* end) {
  while (p < end && !ended_) {
    if (skip_lf_) {
      skip_lf_ = false;
      if (*p == kLf) {
        ++p;
        continue;
      }
    }
    if (!in_line_) {
      const char* stop = FindSpecial(p, end);
      if (stop != end && *stop != kRunCodeLeadIn) {
        const auto length = static_cast<std::size_t>(stop - p);
        if (*stop == kCr && length <= kMaxLineLength && end - stop >= 2 && stop[1] == kLf) {
          if (run_end_ != p) {
            if (!CommitRun()) return false;
            run_begin_ = p;
          }
          run_end_ = stop + 2;
          wrote_line_ = true;
          if (length > kQuaylotLineLength) long_lines_ = true;
          p = stop + 2;
          continue;
        }
        if (!CommitRun()) return false;
        // A Ctrl-Z at a line's start ends the file without a line.
        if ((*stop != kCtrlZ || length > 0) && !WriteLine(std::string_view(p, std::min(length, kMaxLineLength)), false))
          return false;
        p = EndLine(stop);
        continue;
      }
      in_line_ = true;
      has_code_ = false;
      line_.clear();
    }
    const char* stop = p;
    for (;;) {
      stop = FindSpecial(stop, end);
      if (stop == end || *stop != kRunCodeLeadIn) break;
      has_code_ = true;
      ++stop;
    }
    line_.append(p, std::min(static_cast<std::size_t>(stop - p), kMaxLineLength - line_.size()));
    if (stop == end) break;
    in_line_ = false;
    if (!CommitRun() || !WriteLine(line_, has_code_)) return false;
    p = EndLine(stop);
  }
  // The block is about to be overwritten.
  return CommitRun();
}

bool TextConverter::Finish() {
  if (in_line_) {
    in_line_ = false;
    if (!WriteLine(line_, has_code_)) return false;
  } else if (!wrote_line_ && !WriteLine("", false)) {
    return false;
  }
  return out_.Flush();
}

}  // namespace

ConversionOutcome ConvertRunCodedText(int input_fd, int output_fd) {
  ConversionOutcome outcome;
  BlockWriter writer(output_fd);
  TextConverter converter(writer);
  const std::unique_ptr<char[]> block(new char[kReadBlockSize]);
  const auto write_failed = [&] {
    outcome.failure = ConversionOutcome::Failure::kWrite;
    outcome.error = writer.Error();
    return outcome;
  };
  while (!converter.Ended()) {
    const ssize_t got = ::read(input_fd, block.get(), kReadBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      outcome.failure = ConversionOutcome::Failure::kRead;
      outcome.error = errno;
      return outcome;
    }
    if (got == 0) break;
    if (!converter.Feed(block.get(), block.get() + got)) return write_failed();
  }
  if (!converter.Finish()) return write_failed();
  outcome.long_lines = converter.LongLines();
  return outcome;
}

}  // namespace quaylot
