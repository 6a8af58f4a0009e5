// SPDX-License-Identifier: MIT
// Which of up to 64 bytes equal one of a few given bytes, as a bit mask (bit i for byte i):
// the one place where the program looks at many bytes at once. The vector path (SSE2,
// which every x86-64 processor has) and the scalar path give the same masks; the scalar
// path serves other processors, the last bytes of a buffer, and the tests that force it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quaylot {

enum class ScanPath { kVector, kScalar };

#if defined(__SSE2__)
inline constexpr ScanPath kFastScan = ScanPath::kVector;
#else
inline constexpr ScanPath kFastScan = ScanPath::kScalar;
#endif

// The bytes one mask covers.
inline constexpr std::size_t kScanWidth = 64;

// A set of bytes known when the program is built, so that the scan's comparisons are
// constants. A std::array serves for a set known only at run time.
template <char... Values>
struct ByteSet {
  static constexpr std::array<char, sizeof...(Values)> kValues{Values...};
  constexpr char operator[](std::size_t i) const { return kValues[i]; }
};

template <typename Set>
struct SetSize : std::tuple_size<Set> {};
template <char... Values>
struct SetSize<ByteSet<Values...>> : std::integral_constant<std::size_t, sizeof...(Values)> {};

// The mask of the `count` bytes at `p` (at most 64) that equal one of the `bytes`.
template <typename Set>
inline std::uint64_t MatchingBytes(const char* p, std::size_t count, const Set& bytes, ScanPath path = kFastScan) {
  constexpr std::size_t kSize = SetSize<Set>::value;
#if defined(__SSE2__)
  if (path == ScanPath::kVector && count == kScanWidth) {
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8(bytes[0]));
      for (std::size_t i = 1; i < kSize; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(bytes[i])));
      mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * part);
    }
    return mask;
  }
#else
  (void)path;
#endif
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < count && i < kScanWidth; ++i) {
    bool hit = false;
    for (std::size_t b = 0; b < kSize; ++b) hit |= p[i] == bytes[b];
    mask |= static_cast<std::uint64_t>(hit) << i;
  }
  return mask;
}

// The positions in a stretch of bytes that hold one of the bytes of `Set`, front to back.
// Going forward from one call to the next looks at every byte once.
template <typename Set>
class ByteFinder {
 public:
  // Finds nothing, in nothing.
  ByteFinder() = default;
  ByteFinder(const char* begin, const char* end, ScanPath path = kFastScan)
      : begin_(begin), size_(static_cast<std::size_t>(end - begin)), path_(path) {
    Scan();
  }

  // The first position at or after `from` that holds one of the bytes, or the end.
  const char* Next(const char* from) {
    auto at = static_cast<std::size_t>(from - begin_);
    // Nothing lies between the last question and its answer.
    if (at - asked_ <= found_ - asked_) return begin_ + found_;
    asked_ = at;
    for (;;) {
      if (at - window_ < kScanWidth) {
        if (const std::uint64_t ahead = bits_ >> (at - window_)) {
          found_ = at + static_cast<std::size_t>(std::countr_zero(ahead));
          return begin_ + found_;
        }
        at = window_ + kScanWidth;
      }
      if (at >= size_) {
        found_ = size_;
        return begin_ + size_;
      }
      window_ = at / kScanWidth * kScanWidth;
      Scan();
    }
  }

 private:
  void Scan() { bits_ = MatchingBytes(begin_ + window_, std::min(kScanWidth, size_ - window_), Set{}, path_); }

  const char* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t window_ = 0;  // where the 64 bytes that `bits_` stands for begin
  std::uint64_t bits_ = 0;
  // The last question and its answer (none yet: an interval that no position is in).
  std::size_t asked_ = SIZE_MAX, found_ = SIZE_MAX;
  ScanPath path_ = kFastScan;
};

}  // namespace quaylot
