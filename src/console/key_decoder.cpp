// SPDX-License-Identifier: MIT
#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/cp437.h"

namespace quaylot {
namespace {

// Runs key events through a small state machine and queues the bytes they stand for. Feed offers
// an event first to a running paste, then to an open escape sequence, a pending prefix and a held
// Esc, and Decode translates what none of them takes. Bytes gather in out_ in the order of typing,
// and TakeByte removes them from the front. What is held is settled by the next Feed or by Tick,
// so a caller that sleeps uses WaitMs to learn when Tick is due. The times passed in must come
// from one clock that does not run backwards.
constexpr char32_t kEsc = 27;

struct ScanRow {
  NamedKey key;
  std::uint8_t plain, shift, ctrl, alt;  // 0: the PC keyboard has no such key
};

// Shift with a cursor key gives the plain key's code on the PC keyboard.
constexpr std::array<ScanRow, 23> kScanTable = {{
    {NamedKey::kUp, 0x48, 0x48, 0x8D, 0x98},     {NamedKey::kDown, 0x50, 0x50, 0x91, 0xA0},
    {NamedKey::kLeft, 0x4B, 0x4B, 0x73, 0x9B},   {NamedKey::kRight, 0x4D, 0x4D, 0x74, 0x9D},
    {NamedKey::kHome, 0x47, 0x47, 0x77, 0x97},   {NamedKey::kEnd, 0x4F, 0x4F, 0x75, 0x9F},
    {NamedKey::kPgUp, 0x49, 0x49, 0x84, 0x99},   {NamedKey::kPgDn, 0x51, 0x51, 0x76, 0xA1},
    {NamedKey::kIns, 0x52, 0x52, 0x92, 0xA2},    {NamedKey::kDel, 0x53, 0x53, 0x93, 0xA3},
    {NamedKey::kCenter, 0x4C, 0x4C, 0x8F, 0},    {NamedKey::kF1, 0x3B, 0x54, 0x5E, 0x68},
    {NamedKey::kF2, 0x3C, 0x55, 0x5F, 0x69},     {NamedKey::kF3, 0x3D, 0x56, 0x60, 0x6A},
    {NamedKey::kF4, 0x3E, 0x57, 0x61, 0x6B},     {NamedKey::kF5, 0x3F, 0x58, 0x62, 0x6C},
    {NamedKey::kF6, 0x40, 0x59, 0x63, 0x6D},     {NamedKey::kF7, 0x41, 0x5A, 0x64, 0x6E},
    {NamedKey::kF8, 0x42, 0x5B, 0x65, 0x6F},     {NamedKey::kF9, 0x43, 0x5C, 0x66, 0x70},
    {NamedKey::kF10, 0x44, 0x5D, 0x67, 0x71},    {NamedKey::kF11, 0x85, 0x87, 0x89, 0x8B},
    {NamedKey::kF12, 0x86, 0x88, 0x8A, 0x8C},
}};

// Alt with the keys of the main block, by the character they type unshifted.
constexpr std::string_view kAltRow1 = "qwertyuiop[]";  // 0x10..0x1B
constexpr std::string_view kAltRow2 = "asdfghjkl;'`";  // 0x1E..0x29
constexpr std::string_view kAltRow3 = "\\zxcvbnm,./";  // 0x2B..0x35
constexpr std::string_view kAltDigits = "1234567890-=";  // 0x78..0x83

int DigitNumber(char32_t c) {
  if (c >= '1' && c <= '9') return static_cast<int>(c - '0');
  if (c == '0') return 10;
  return 0;
}

}  // namespace

// Alt and Ctrl each win over Shift, and both together have no code: F1 with Ctrl and Shift gives
// 0x5E, with Ctrl and Alt nothing. Enter and Backspace have no row in the table, so Decode has to
// handle them before it calls this.
std::optional<std::uint8_t> PcScanCode(NamedKey key, std::uint8_t mods) {
  if (key == NamedKey::kBackTab) return (mods & (mod::kCtrl | mod::kAlt)) ? std::nullopt : std::optional<std::uint8_t>(0x0F);
  for (const ScanRow& row : kScanTable) {
    if (row.key != key) continue;
    std::uint8_t code = row.plain;
    const bool ctrl = mods & mod::kCtrl, alt = mods & mod::kAlt, shift = mods & mod::kShift;
    if (ctrl && alt) code = 0;
    else if (alt) code = row.alt;
    else if (ctrl) code = row.ctrl;
    else if (shift) code = row.shift;
    if (code == 0) return std::nullopt;
    return code;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> PcAltScanCode(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  // Has to come before the cast to char, which would cut U+0171 down to 0x71 and take it for q.
  if (ch >= 128) return std::nullopt;
  const char c = static_cast<char>(ch);
  if (auto at = kAltRow1.find(c); at != std::string_view::npos) return static_cast<std::uint8_t>(0x10 + at);
  if (auto at = kAltRow2.find(c); at != std::string_view::npos) return static_cast<std::uint8_t>(0x1E + at);
  if (auto at = kAltRow3.find(c); at != std::string_view::npos) return static_cast<std::uint8_t>(0x2B + at);
  if (auto at = kAltDigits.find(c); at != std::string_view::npos) return static_cast<std::uint8_t>(0x78 + at);
  switch (ch) {
    case 8: case 127: return 0x0E;  // Alt-Backspace
    case 9: return 0xA5;            // Alt-Tab
    case 13: return 0x1C;           // Alt-Enter
    default: return std::nullopt;
  }
}

void KeyDecoder::EmitScan(std::uint8_t scan) {
  out_.push_back(0);
  out_.push_back(scan);
}

void KeyDecoder::Decode(const KeyEvent& event, bool alt) {
  if (event.named) {
    if (event.key == NamedKey::kEnter) {
      if (alt) EmitScan(0x1C);
      else out_.push_back(13);
      return;
    }
    if (event.key == NamedKey::kBackspace) {
      if (alt) EmitScan(0x0E);
      else out_.push_back(8);
      return;
    }
    const std::uint8_t mods = event.mods | (alt ? mod::kAlt : 0);
    if (auto scan = PcScanCode(event.key, mods)) EmitScan(*scan);
    return;
  }
  const char32_t c = event.ch;
  if (alt) {
    if (c == ' ') out_.push_back(' ');
    else if (auto scan = PcAltScanCode(c)) EmitScan(*scan);
    return;
  }
  if (c == 0) {
    EmitScan(0x03);  // Ctrl-@: a lone 0 would swallow the next key as its scan code
  } else if (c == 127) {
    out_.push_back(8);  // the Backspace key of most terminals
  } else if (c < 127) {
    out_.push_back(static_cast<std::uint8_t>(c));
  } else if (auto byte = UnicodeToCp437(c)) {
    out_.push_back(*byte);
  }
}

// Returns false when the event is not part of the prefix, and Feed then treats it as an ordinary
// key. Feed has already cleared prefix_, so a stage set here lasts for exactly one more key.
bool KeyDecoder::DecodePrefixed(const KeyEvent& event, Prefix was) {
  if (was == Prefix::kAlt) {
    // For terminals that send no Alt (or keep Alt-digits for their tabs).
    Decode(event, true);
    return true;
  }
  if (event.named) return false;
  const char32_t c = event.ch;
  const int n = DigitNumber(c);
  if (was == Prefix::kStarted) {
    if (c == kPrefixKey) {
      out_.push_back(7);
      return true;
    }
    switch (c) {
      case 's': case 'S': prefix_ = Prefix::kShift; return true;
      case 'c': case 'C': prefix_ = Prefix::kCtrl; return true;
      case 'f': case 'F': prefix_ = Prefix::kPlain; return true;
      case 'a': case 'A': prefix_ = Prefix::kAlt; return true;
      default: break;
    }
    if (n == 0) return false;
    // Dereferenced without a test: n is 1..10 here, and the rows F1 to F10 have a code in all four
    // columns.
    EmitScan(*PcScanCode(FunctionKey(n), mod::kAlt));
    return true;
  }
  if (n == 0) return false;
  const std::uint8_t mods = was == Prefix::kShift ? mod::kShift : was == Prefix::kCtrl ? mod::kCtrl : 0;
  EmitScan(*PcScanCode(FunctionKey(n), mods));
  return true;
}

// Needs an open sequence. True means the event was swallowed; false means it broke the sequence
// off and is still to be handled by Feed.
bool KeyDecoder::ContinueSequence(const KeyEvent& event, std::int64_t now_ms) {
  Sequence& sequence = *sequence_;
  if (event.named || event.ch < 0x20 || event.ch >= 0x7F) {
    sequence_.reset();  // broken off: what came so far is dropped, the key counts
    return false;
  }
  const char c = static_cast<char>(event.ch);
  const bool parameter = c >= 0x30 && c <= 0x3F;
  // ECMA-48 intermediates, less rxvt's $, which ends its Shift forms (ESC [ 2 3 $).
  const bool intermediate = c >= 0x20 && c <= 0x2F && c != '$';
  const bool linux_form = sequence.introducer == '[' && sequence.body.empty() && c == '[';  // ESC [ [ A
  // A body that starts with [ takes nothing more, so the A of Esc [ [ A falls through as the final
  // byte.
  if (linux_form || (!sequence.body.starts_with('[') && (parameter || (sequence.introducer == '[' && intermediate)))) {
    sequence.body += c;
    sequence.last_ms = now_ms;
    return true;
  }
  // The final byte: the whole sequence is swallowed.
  if (sequence.introducer == '[' && c == 'R') {
    const std::size_t semicolon = sequence.body.find(';');
    const std::string row = sequence.body.substr(0, semicolon);
    const std::string column = semicolon == std::string::npos ? "" : sequence.body.substr(semicolon + 1);
    auto number = [](const std::string& text) {
      // At most four digits, so std::stoi can neither overflow nor throw; a missing column is an
      // empty text and fails here.
      return !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (number(row) && number(column)) cursor_report_ = std::make_pair(std::stoi(row), std::stoi(column));
  }
  if (sequence.introducer == '[' && c == '~' && sequence.body == "200") paste_ = Paste{now_ms, false};
  if (sequence.introducer == '[' && c == '~' && sequence.body == "201") paste_.reset();
  // Ends the life of what sequence refers to, so the body has to be read before this.
  sequence_.reset();
  return true;
}

// Works on a copy, because the reset destroys the original. Esc [ 1 left hanging gives Alt-[ as 0
// and 0x1A, then the character 1. Decode is called directly, not Feed, so these keys cannot open a
// new sequence.
void KeyDecoder::ReleaseSequence() {
  const Sequence sequence = *sequence_;
  sequence_.reset();
  Decode(KeyEvent::Char(static_cast<unsigned char>(sequence.introducer)), true);
  for (char c : sequence.body) Decode(KeyEvent::Char(static_cast<unsigned char>(c)), false);
}

bool KeyDecoder::PastedLineEnd(const KeyEvent& event, std::int64_t now_ms) {
  if (paste_ && now_ms - paste_->last_ms >= kPasteIdleMs) paste_.reset();
  if (!paste_) return false;
  const bool cr = (event.named && event.key == NamedKey::kEnter) || (!event.named && event.ch == '\r');
  const bool lf = !event.named && event.ch == '\n';
  // Set anew by each event that gets here, so that only an LF directly after a CR is dropped; in
  // CR, x, LF both line ends give a blank.
  const bool after_cr = std::exchange(paste_->after_cr, cr);
  paste_->last_ms = now_ms;
  if (!cr && !lf) return false;
  if (lf && after_cr) return true;  // the LF of a CR LF: the CR gave the blank
  out_.push_back(' ');
  return true;
}

void KeyDecoder::Feed(const KeyEvent& event, std::int64_t now_ms) {
  // Only with nothing held: a key after Esc or the prefix belongs to that first.
  if (!sequence_ && !esc_at_ && prefix_ == Prefix::kNone && PastedLineEnd(event, now_ms)) return;
  if (sequence_) {
    // An event after the delay no longer belongs to the sequence: the held keys go out first, then
    // this event is handled as a new key.
    if (now_ms - sequence_->last_ms >= escape_delay_ms_) ReleaseSequence();
    else if (ContinueSequence(event, now_ms)) return;
  }
  const bool is_esc = !event.named && event.ch == kEsc;
  if (prefix_ != Prefix::kNone) {
    const Prefix was = prefix_;
    prefix_ = Prefix::kNone;
    if (is_esc || DecodePrefixed(event, was)) return;
  }
  if (esc_at_) {
    const bool late = now_ms - *esc_at_ >= escape_delay_ms_;
    // A second Esc settles the first one and then goes on below as a new one.
    if (is_esc || late) {
      out_.push_back(27);
      esc_at_.reset();
    } else {
      esc_at_.reset();
      if (!event.named && (event.ch == '[' || event.ch == 'O')) {
        sequence_ = Sequence{static_cast<char>(event.ch), {}, now_ms};
      } else {
        Decode(event, true);
      }
      return;
    }
  }
  if (is_esc && event.waited) {
    out_.push_back(27);
  } else if (is_esc) {
    esc_at_ = now_ms;
  } else if (!event.named && event.ch == kPrefixKey) {
    prefix_ = Prefix::kStarted;
  } else {
    Decode(event, false);
  }
}

void KeyDecoder::Tick(std::int64_t now_ms) {
  if (esc_at_ && now_ms - *esc_at_ >= escape_delay_ms_) {
    out_.push_back(27);
    esc_at_.reset();
  }
  if (sequence_ && now_ms - sequence_->last_ms >= escape_delay_ms_) ReleaseSequence();
}

// At most one of the two is held, since Feed drops the Esc when it opens a sequence. A pending
// prefix has no time limit and gives -1; a time already past gives 0.
int KeyDecoder::WaitMs(std::int64_t now_ms) const {
  std::optional<std::int64_t> until;
  if (esc_at_) until = *esc_at_ + escape_delay_ms_;
  if (sequence_) until = sequence_->last_ms + escape_delay_ms_;
  if (!until) return -1;
  return static_cast<int>(std::max<std::int64_t>(0, *until - now_ms));
}

// Call only while HasByte is true: front on an empty deque is undefined. After a 0 the scan code
// is already queued, since EmitScan pushes both at once.
std::uint8_t KeyDecoder::TakeByte() {
  const std::uint8_t byte = out_.front();
  out_.pop_front();
  return byte;
}

void KeyDecoder::Clear() {
  out_.clear();
  esc_at_.reset();
  sequence_.reset();
  cursor_report_.reset();
  paste_.reset();
  prefix_ = Prefix::kNone;
}

}  // namespace quaylot
