// SPDX-License-Identifier: MIT
#include "convert/run_coded_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/block_reader.h"
#include "convert/block_writer.h"
#include "platform/process.h"
#include "text/byte_scan.h"
#include "text/dos_lines.h"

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

// Writes `size` copies of `c`, writing up to 31 bytes past them.
inline void FillShort(char* to, char c, std::size_t size) {
  char piece[16];
  std::memset(piece, c, sizeof piece);
  std::memcpy(to, piece, 16);
  std::memcpy(to + 16, piece, 16);
  for (std::size_t i = 32; i < size; i += 16) std::memcpy(to + i, piece, 16);
}

using LeadIns = ByteFinder<ByteSet<kRunCodeLeadIn>>;
// The lead-ins and line stops of a block, front to back, 64 bytes at a time: the one scan
// that the conversion of a block makes.
class LineEvents {
 public:
  LineEvents(const char* begin, const char* end) : window_(begin), end_(end) { Scan(); }

  // The first lead-in or line stop at or after `from`, or the end. Asked front to back,
  // it looks at every byte once.
  const char* Next(const char* from) {
    for (;;) {
      if (const auto offset = static_cast<std::size_t>(from - window_); offset < kScanWidth) {
        if (const std::uint64_t ahead = bits_ >> offset) return from + std::countr_zero(ahead);
        from = window_ + kScanWidth;
      }
      if (from >= end_) return end_;
      window_ = from;
      Scan();
    }
  }

 private:
  using Events = ByteSet<kRunCodeLeadIn, kCr, kLf, kCtrlZ>;
  // A whole window at a time, even the last: the block has room after its end.
  void Scan() {
    bits_ = MatchingBytes(window_, kScanWidth, Events{});
    if (const auto left = static_cast<std::size_t>(end_ - window_); left < kScanWidth) {
      bits_ &= (std::uint64_t{1} << left) - 1;
    }
  }

  const char* window_;  // where the 64 bytes that `bits_` stands for begin
  const char* end_;
  std::uint64_t bits_ = 0;
};

// How many bytes from `p`, a line's start, hold whole lines that read as they are written,
// all within the next 64 bytes and before any lead-in: 0 when there are none, or when a
// line stop among them is not part of a CR LF. (Such lines are too short to be long.)
inline std::size_t ShortPlainLines(const char* p, const char* end) {
  if (end - p < static_cast<std::ptrdiff_t>(kScanWidth)) return 0;
  const std::uint64_t lead_ins = MatchingBytes(p, kScanWidth, ByteSet<kRunCodeLeadIn>{});
  const std::uint64_t before = lead_ins != 0 ? (lead_ins & (~lead_ins + 1)) - 1 : ~std::uint64_t{0};
  const std::uint64_t crs = MatchingBytes(p, kScanWidth, ByteSet<kCr>{}) & before;
  const std::uint64_t lfs = MatchingBytes(p, kScanWidth, ByteSet<kLf>{}) & before;
  // Every LF right after a CR, and every CR before the last LF right before an LF.
  if (lfs == 0 || lfs != ((crs << 1) & before) || (MatchingBytes(p, kScanWidth, ByteSet<kCtrlZ>{}) & before) != 0) {
    return 0;
  }
  return kScanWidth - static_cast<std::size_t>(std::countl_zero(lfs));
}

// Turns the input, block by block, into output lines. One scan of the block finds its
// lead-ins and line stops. Lines that read exactly as they are written (no code, at most
// 255 characters, ended by CR LF) are passed on as whole runs of the block; from the
// first line that is not, the lines go straight into the output block, as far as its
// room goes.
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
  enum class Step { kNext, kCarry, kWriteFailed };

  bool CommitRun();
  // Expands the line at `p`, whose first lead-in or stop is `event`, straight into the
  // output block, and the lines after it, while each stays inside 255 characters, the
  // block holds its stop and the two bytes after it, and the output block has room.
  // Gives where the next line begins, or null, with nothing written, when the first line
  // is not such a line.
  const char* ExpandLines(const char* p, const char* event, const char* end, LineEvents& events);
  // Converts the line at `p` (or the rest of the one under way) minding every limit, or
  // leaves it for the next block (kCarry); gives where the next line begins.
  const char* ConvertLineCarefully(const char* p, const char* end, bool last, Step& step);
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

// Whether the line from `p`, whose first lead-in or stop is `event`, reads as it is
// written: no lead-in, at most 255 characters, ended by CR LF within the block.
inline bool ReadsAsWritten(const char* p, const char* event, const char* end) {
  return end - event >= 2 && event[0] == kCr && event[1] == kLf &&
         event - p <= static_cast<std::ptrdiff_t>(kMaxLineLength);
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

const char* RunCodeExpander::ExpandLines(const char* p, const char* event, const char* end,
                                         LineEvents& block_events) {
  // Copies the compiler keeps in registers: the output's bytes might otherwise alias them.
  LineEvents events = block_events;
  char* to = out_.Cursor();
  char* const last_room = out_.CursorLimit(kLineRoom);
  const char* done = nullptr;
  bool long_lines = false;
  for (;;) {
    const char* const start = p;
    char* const line = to;
    // The most the output has run ahead of the input after a code: the line never met the
    // limit when its length and this together stay within 255.
    std::ptrdiff_t ahead = 0;
    bool whole = true;
    for (;;) {
      if (event - start > static_cast<std::ptrdiff_t>(kMaxLineLength) || end - event < 3) {
        whole = false;
        break;
      }
      if (*event != kRunCodeLeadIn) break;
      // A code cut short by the line's end stays as it is, and so do the bytes after it.
      if (IsLineStop(event[1]) || IsLineStop(event[2])) {
        event = events.Next(event + 1);
        continue;
      }
      CopyShort(to, p, static_cast<std::size_t>(event - p));
      to += event - p;
      const auto count = static_cast<unsigned char>(event[2]);
      FillShort(to, event[1], count);
      to += count;
      p = event + 3;
      ahead = std::max(ahead, (to - line) - (p - start));
      if (to - line > static_cast<std::ptrdiff_t>(kMaxLineLength)) {
        whole = false;
        break;
      }
      // Codes often follow each other: the next is then right here, with no scan to wait for.
      event = p < end && *p == kRunCodeLeadIn ? p : events.Next(p);
    }
    if (whole) {
      CopyShort(to, p, static_cast<std::size_t>(event - p));
      to += event - p;
      whole = (event - start) + ahead <= static_cast<std::ptrdiff_t>(kMaxLineLength);
    }
    if (!whole) {
      // Left, unwritten, for the careful rules.
      to = line;
      break;
    }
    if (event[0] != kCr || event[1] != kLf) {
      written_ = static_cast<std::size_t>(to - line);
      out_.MoveCursor(to);
      done = EndLineAt(event, end, event == start);
      to = out_.Cursor();
      break;
    }
    wrote_line_ = true;
    long_lines |= to - line > static_cast<std::ptrdiff_t>(kQuaylotLineLength);
    to[0] = kCr;
    to[1] = kLf;
    to += 2;
    p = done = event + 2;
    // Lines that read as they are written go on here too: a short one costs less copied
    // whole than as part of a run, and short ones after a short one go together.
    if (to > last_room) break;
    if (event - start < 32 && *p != kRunCodeLeadIn) {
      if (const std::size_t plain = ShortPlainLines(p, end)) {
        CopyShort(to, p, plain);
        to += plain;
        p = done = p + plain;
        if (to > last_room) break;
      }
    }
    event = events.Next(p);
  }
  long_lines_ = long_lines_ || long_lines;
  out_.MoveCursor(to);
  block_events = events;
  return done;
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

const char* RunCodeExpander::ConvertLineCarefully(const char* p, const char* end, bool last, Step& step) {
  step = Step::kNext;
  const char* stop = LineStops(p, end).Next(p);
  if (!in_line_) {
    // A line that the block cuts goes whole with the next block when it is short
    // enough; so does one whose CR ends the block, for the LF that may follow.
    const bool cut = stop == end || (stop + 1 == end && *stop == kCr);
    if (cut && !last && static_cast<std::size_t>(end - p) <= kMaxCarry) {
      step = Step::kCarry;
      return p;
    }
    if (!CommitRun() || !out_.Reserve(kLineRoom)) {
      step = Step::kWriteFailed;
      return p;
    }
    in_line_ = true;
    line_read_ = written_ = 0;
    keep_until_ = kMaxLineLength;
  }
  LeadIns lead_ins(p, end);
  return ExpandCarefully(p, stop, end, lead_ins);
}

bool RunCodeExpander::Feed(const char* p, const char* end, bool last, const char*& rest) {
  rest = end;
  if (skip_lf_ && p < end) {
    skip_lf_ = false;
    if (*p == kLf) ++p;
  }
  LineEvents events(p, end);
  while (p < end && !ended_) {
    if (!in_line_) {
      const char* event = events.Next(p);
      if (ReadsAsWritten(p, event, end)) {
        // This line and those after it that read as they are written join the run.
        if (run_end_ != p) {
          if (!CommitRun()) return false;
          run_begin_ = p;
        }
        wrote_line_ = true;
        do {
          if (event - p > static_cast<std::ptrdiff_t>(kQuaylotLineLength)) long_lines_ = true;
          p = event + 2;
          event = events.Next(p);
        } while (ReadsAsWritten(p, event, end));
        run_end_ = p;
        continue;
      }
      if (run_end_ != run_begin_ && !CommitRun()) return false;
      if (!out_.Reserve(kLineRoom)) return false;
      if (const char* next = ExpandLines(p, event, end, events)) {
        p = next;
        continue;
      }
    }
    // A line cut by the block, longer than 255 characters, or one whose codes reach the
    // limit.
    Step step;
    p = ConvertLineCarefully(p, end, last, step);
    if (step == Step::kWriteFailed) return false;
    if (step == Step::kCarry) {
      rest = p;
      break;
    }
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

ConversionOutcome ConvertRunCodedText(HostFile& input, HostFile& output, std::size_t block_size,
                                      std::size_t write_size) {
  ConversionOutcome outcome;
  // The side threads' reads and writes go on beside the conversion only on processors
  // of their own; on one they would only take turns with it.
  const bool side_threads = UsableProcessors() > 1;
  BlockWriter writer(output, write_size, kSlack, side_threads);
  RunCodeExpander expander(writer);
  BlockReader reader(input, block_size, kMaxCarry, kSlack, side_threads);
  char* block = nullptr;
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
    const long got = reader.Next(block);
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
