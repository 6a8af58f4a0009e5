#include "convert/run_coded_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/byte_scan.h"
#include "platform/dos_lines.h"

namespace quaylot {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Room after every buffer, so that short copies may move whole 16-byte pieces.
constexpr std::size_t kSlack = 64;
// What a block can leave to the next: the start of a line it cuts, when that is short
// enough to be a line of 255 characters (and the CR of its end), so that the line is
// converted whole with the next block.
constexpr std::size_t kMaxCarry = kMaxLineLength + 1;
// The most one line can write into the output block before it is found to be more than
// its 255 characters: 255 written, a piece of text of 255, a run of 255, and its CR LF.
constexpr std::size_t kLineRoom = 3 * kMaxLineLength + 2;

// Copies `size` bytes, reading and writing up to 31 bytes past them. Most pieces of a line
// are short: 32 bytes go in two moves with no decision to mispredict.
inline void CopyShort(char* to, const char* from, std::size_t size) {
  std::memcpy(to, from, 16);
  std::memcpy(to + 16, from + 16, 16);
  for (std::size_t i = 32; i < size; i += 16) std::memcpy(to + i, from + i, 16);
}

// Writes `size` copies of `c`, writing up to 15 bytes past them.
inline void FillShort(char* to, char c, std::size_t size) {
  const std::uint64_t piece = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  std::memcpy(to, &piece, 8);
  std::memcpy(to + 8, &piece, 8);
  for (std::size_t i = 16; i < size; i += 8) std::memcpy(to + i, &piece, 8);
}

// Gathers the output and writes it a whole buffer at a time. Every write but the last
// starts and ends on a page of the file: the page cache takes such writes markedly faster
// than ones that share a page with the write before.
class BlockWriter {
 public:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kBufferSize = 128 * 1024;

  explicit BlockWriter(HostFile& file) : file_(file), buffer_(std::make_unique<char[]>(kBufferSize + kSlack)) {}

  // Makes room for `size` bytes (at most a page less than the buffer) at Cursor().
  bool Reserve(std::size_t size) { return kBufferSize - used_ >= size || WritePages(); }
  char* Cursor() { return buffer_.get() + used_; }
  void MoveCursor(char* to) { used_ = static_cast<std::size_t>(to - buffer_.get()); }

  bool Append(const char* data, std::size_t size) {
    while (size > 0) {
      if (used_ == kBufferSize && !WritePages()) return false;
      const std::size_t taken = std::min(size, kBufferSize - used_);
      std::memcpy(buffer_.get() + used_, data, taken);
      used_ += taken;
      data += taken;
      size -= taken;
    }
    return true;
  }

  // Writes everything.
  bool Flush() {
    const bool written = file_.Write(buffer_.get(), used_);
    used_ = 0;
    return written;
  }

 private:
  // Writes the whole pages of the buffer and keeps the rest. The buffer always starts on a
  // page of the file.
  bool WritePages() {
    const std::size_t pages = used_ / kPage * kPage;
    if (!file_.Write(buffer_.get(), pages)) return false;
    std::memmove(buffer_.get(), buffer_.get() + pages, used_ - pages);
    used_ -= pages;
    return true;
  }

  HostFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

using LeadIns = ByteFinder<ByteSet<kRunCodeLeadIn>>;

// Turns the input, block by block, into output lines. Lines that read exactly as they are
// written (no code, at most 255 characters, ended by CR LF) are passed on as whole runs of
// the block; every other line is expanded straight into the output block, between the
// line stops and lead-ins that one scan of the block finds.
class RunCodeExpander {
 public:
  explicit RunCodeExpander(BlockWriter& out) : out_(out) {}

  // Converts [p, end), where `end` has kSlack readable bytes after it. Unless the block is
  // the `last`, the start of a line that `end` cuts may be left for the next block: `rest`
  // is where it begins (`end` when nothing is left). False when writing failed.
  bool Feed(const char* p, const char* end, bool last, const char*& rest);
  // Ends the last line when it had no end, or writes the one empty line of an empty input.
  bool Finish();

  bool Ended() const { return ended_; }
  bool LongLines() const { return long_lines_; }

 private:
  bool CommitRun();
  // Expands a whole line [p, stop) of at most 255 bytes, whose first lead-in is at
  // `lead_in`, straight into the output block; false, with nothing written, when an
  // expansion meets the 255 limit.
  bool ExpandShortLine(const char* p, const char* stop, const char* lead_in, LeadIns& block_lead_ins);
  // Expands [p, stop) of the line under way, minding every limit, where `stop` is the
  // line's stop or the block's end; gives where the next line begins, or the end.
  const char* ExpandCarefully(const char* p, const char* stop, const char* end, LeadIns& lead_ins);
  // Ends the line under way at `stop`, a CR, LF or Ctrl-Z; gives where the next begins.
  const char* EndLineAt(const char* stop, const char* end, bool empty);

  BlockWriter& out_;
  bool in_line_ = false;        // a line is under way in the output block
  std::size_t line_read_ = 0;   // input bytes of that line so far
  std::size_t keep_until_ = 0;  // input bytes of the line past this are dropped (the 255 cut)
  std::size_t written_ = 0;     // its characters written so far
  bool skip_lf_ = false;        // the last line ended with a CR: an LF right after it belongs to it
  bool ended_ = false;          // a Ctrl-Z ended the file
  bool wrote_line_ = false;
  bool long_lines_ = false;
  const char* run_begin_ = nullptr;
  const char* run_end_ = nullptr;
};

// Whether the line from `p` to its stop reads as it is written: no lead-in before the
// stop, at most 255 characters, ended by CR LF within the block.
inline bool ReadsAsWritten(const char* p, const char* stop, const char* lead_in, const char* end) {
  return lead_in > stop && end - stop >= 2 && stop[0] == kCr && stop[1] == kLf &&
         stop - p <= static_cast<std::ptrdiff_t>(kMaxLineLength);
}

bool RunCodeExpander::CommitRun() {
  const char* begin = run_begin_;
  const auto size = static_cast<std::size_t>(run_end_ - run_begin_);
  run_begin_ = run_end_ = nullptr;
  return size == 0 || out_.Append(begin, size);
}

const char* RunCodeExpander::EndLineAt(const char* stop, const char* end, bool empty) {
  in_line_ = false;
  const char c = *stop++;
  if (c == kCtrlZ) {
    ended_ = true;
    // A Ctrl-Z at a line's start ends the file without a line.
    if (empty) return stop;
  } else if (c == kCr) {
    if (stop == end) {
      skip_lf_ = true;
    } else if (*stop == kLf) {
      ++stop;
    }
  }
  char* to = out_.Cursor();
  to[0] = kCr;
  to[1] = kLf;
  out_.MoveCursor(to + 2);
  wrote_line_ = true;
  if (written_ > kQuaylotLineLength) long_lines_ = true;
  return stop;
}

bool RunCodeExpander::ExpandShortLine(const char* p, const char* stop, const char* lead_in,
                                      LeadIns& block_lead_ins) {
  // A copy the compiler keeps in registers: the output's bytes might otherwise alias it.
  LeadIns lead_ins = block_lead_ins;
  const char* const start = p;
  char* const line = out_.Cursor();
  char* to = line;
  // The most the output has run ahead of the input after a code: the line never met the
  // limit when its length and this together stay within 255.
  std::ptrdiff_t ahead = 0;
  while (lead_in < stop) {
    CopyShort(to, p, static_cast<std::size_t>(lead_in - p));
    to += lead_in - p;
    p = lead_in;
    // A code cut short by the line's end stays as it is.
    if (stop - lead_in < 3) break;
    const auto count = static_cast<unsigned char>(lead_in[2]);
    FillShort(to, lead_in[1], count);
    to += count;
    p = lead_in + 3;
    ahead = std::max(ahead, (to - line) - (p - start));
    if (to - line > static_cast<std::ptrdiff_t>(kMaxLineLength)) return false;
    lead_in = lead_ins.Next(p);
  }
  CopyShort(to, p, static_cast<std::size_t>(stop - p));
  to += stop - p;
  if ((stop - start) + ahead > static_cast<std::ptrdiff_t>(kMaxLineLength)) return false;
  block_lead_ins = lead_ins;
  written_ = static_cast<std::size_t>(to - line);
  out_.MoveCursor(to);
  return true;
}

const char* RunCodeExpander::ExpandCarefully(const char* p, const char* stop, const char* end, LeadIns& lead_ins) {
  std::size_t line_read = line_read_, keep_until = keep_until_, written = written_;
  char* to = out_.Cursor();
  for (;;) {
    const char* lead_in = std::min(lead_ins.Next(p), stop);
    const auto length = static_cast<std::size_t>(lead_in - p);
    if (line_read < keep_until) {
      const std::size_t kept = std::min(length, keep_until - line_read);
      CopyShort(to, p, kept);
      to += kept;
      written += kept;
    }
    line_read += length;
    p = lead_in;
    if (p == stop) break;
    const bool whole = line_read + 2 < keep_until;
    if (whole && stop - p >= 3) {
      const std::size_t room = kMaxLineLength - written;
      const std::size_t run = std::min<std::size_t>(static_cast<unsigned char>(p[2]), room);
      FillShort(to, p[1], run);
      to += run;
      written += run;
      line_read += 3;
      // What the run pushes past 255 is gone.
      keep_until = std::min(keep_until, line_read + room - run);
      p += 3;
      continue;
    }
    // A code cut short by the line's end stays as it is. (A line still under way where
    // the block ends has read more than 255 bytes: no code there can count.)
    if (line_read < keep_until) {
      *to++ = kRunCodeLeadIn;
      ++written;
    }
    ++line_read;
    ++p;
  }
  line_read_ = line_read;
  keep_until_ = keep_until;
  written_ = written;
  out_.MoveCursor(to);
  return stop == end ? end : EndLineAt(stop, end, line_read == 0);
}

bool RunCodeExpander::Feed(const char* p, const char* end, bool last, const char*& rest) {
  rest = end;
  if (skip_lf_ && p < end) {
    skip_lf_ = false;
    if (*p == kLf) ++p;
  }
  LineStops stops(p, end);
  LeadIns lead_ins(p, end);
  while (p < end && !ended_) {
    const char* stop = stops.Next(p);
    if (!in_line_) {
      // A line that the block cuts goes whole with the next block when it is short
      // enough; so does one whose CR ends the block, for the LF that may follow.
      const bool cut = stop == end || (stop + 1 == end && *stop == kCr);
      if (cut && !last && static_cast<std::size_t>(end - p) <= kMaxCarry) {
        rest = p;
        break;
      }
      const char* lead_in = lead_ins.Next(p);
      if (ReadsAsWritten(p, stop, lead_in, end)) {
        // This line and those after it that read as they are written, up to the next
        // lead-in, join the run.
        if (run_end_ != p) {
          if (!CommitRun()) return false;
          run_begin_ = p;
        }
        wrote_line_ = true;
        do {
          if (stop - p > static_cast<std::ptrdiff_t>(kQuaylotLineLength)) long_lines_ = true;
          p = stop + 2;
          stop = stops.Next(p);
        } while (ReadsAsWritten(p, stop, lead_in, end));
        run_end_ = p;
        continue;
      }
      const auto length = static_cast<std::size_t>(stop - p);
      if (stop != end && length <= kMaxLineLength) {
        if (!CommitRun() || !out_.Reserve(kLineRoom)) return false;
        if (ExpandShortLine(p, stop, lead_in, lead_ins)) {
          p = EndLineAt(stop, end, length == 0);
          continue;
        }
      } else if (!CommitRun() || !out_.Reserve(kLineRoom)) {
        return false;
      }
      in_line_ = true;
      line_read_ = written_ = 0;
      keep_until_ = kMaxLineLength;
    }
    p = ExpandCarefully(p, stop, end, lead_ins);
  }
  // The block is about to be overwritten.
  return CommitRun();
}

bool RunCodeExpander::Finish() {
  if (!in_line_ && wrote_line_) return out_.Flush();
  if (!in_line_ && !out_.Reserve(2)) return false;
  if (!in_line_) written_ = 0;
  char* to = out_.Cursor();
  to[0] = kCr;
  to[1] = kLf;
  out_.MoveCursor(to + 2);
  if (written_ > kQuaylotLineLength) long_lines_ = true;
  in_line_ = false;
  return out_.Flush();
}

}  // namespace

ConversionOutcome ConvertRunCodedText(HostFile& input, HostFile& output, std::size_t block_size) {
  ConversionOutcome outcome;
  BlockWriter writer(output);
  RunCodeExpander expander(writer);
  const auto buffer = std::make_unique<char[]>(kMaxCarry + block_size + kSlack);
  char* const block = buffer.get() + kMaxCarry;
  char carry[kMaxCarry];
  std::size_t carried = 0;
  const auto write_failed = [&] {
    outcome.failure = ConversionOutcome::Failure::kWrite;
    outcome.error = output.Error();
    return outcome;
  };
  // Feeds the block just read, after what the last one left.
  const auto feed = [&](std::size_t got, bool last) {
    char* begin = block - carried;
    std::memcpy(begin, carry, carried);
    const char* rest = nullptr;
    if (!expander.Feed(begin, block + got, last, rest)) return false;
    carried = static_cast<std::size_t>(block + got - rest);
    std::memcpy(carry, rest, carried);
    return true;
  };
  while (!expander.Ended()) {
    const long got = input.Read(block, block_size);
    if (got < 0) {
      outcome.failure = ConversionOutcome::Failure::kRead;
      outcome.error = input.Error();
      return outcome;
    }
    if (got == 0) break;
    if (!feed(static_cast<std::size_t>(got), false)) return write_failed();
  }
  if (carried > 0 && !expander.Ended() && !feed(0, true)) return write_failed();
  if (!expander.Finish()) return write_failed();
  outcome.long_lines = expander.LongLines();
  return outcome;
}

}  // namespace quaylot
