// SPDX-License-Identifier: MIT
// Turns terminal key events into the PC keyboard's bytes: a character, or 0 followed
// by the scan code of an extended key. Pure logic, with time passed in, so that the
// escape delay is tested without waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/key_event.h"

namespace quaylot {

// The PC scan code of a named key with modifiers, or nullopt when the PC keyboard
// gives none (such a key is ignored).
std::optional<std::uint8_t> PcScanCode(NamedKey key, std::uint8_t mods);
// The PC scan code of Alt with a typed character (Alt-letter, Alt-digit, ...).
std::optional<std::uint8_t> PcAltScanCode(char32_t ch);

// The prefix key for terminals that keep some keys for themselves (F10 for a menu,
// Alt-F keys for the window manager, Shift- and Ctrl-F keys without modifier codes):
// Ctrl-G, then a digit 1..9, 0 gives Alt-F1..Alt-F10; Ctrl-G, then S, C or F, then a
// digit gives Shift-, Ctrl- or plain F1..F10; Ctrl-G, then A, then a key gives that key
// with Alt (Alt-I, Alt-O, Alt-B, Alt-1..8). Ctrl-G twice gives byte 7; Esc after
// the prefix drops it; any other key drops it and counts as itself.
inline constexpr char32_t kPrefixKey = 7;

class KeyDecoder {
 public:
  static constexpr int kDefaultEscapeDelayMs = kEscapeDelayMs;
  static constexpr int kPasteIdleMs = 500;
  explicit KeyDecoder(int escape_delay_ms = kDefaultEscapeDelayMs) : escape_delay_ms_(escape_delay_ms) {}

  // An event that arrived at `now_ms`. An Esc is held back: a key that follows it
  // within the escape delay is that key with Alt; otherwise the Esc stands alone.
  // Esc [ and Esc O begin an escape sequence that the terminal description did not
  // name: it is swallowed whole, up to its final byte, so none of it types text. If it
  // stops short for the escape delay, it was keys after all (Alt-[ or Alt-O, then
  // what followed).
  // Between a bracketed paste's Esc [ 200 ~ and Esc [ 201 ~, a line end (CR, LF or
  // CR LF) is a blank: pasted lines go into the field being edited instead of ending
  // the edit and running the rest of the text as menu keys. A paste whose end never
  // comes ends when no key has come for kPasteIdleMs.
  void Feed(const KeyEvent& event, std::int64_t now_ms);
  // Time has passed without input: a held Esc whose delay is over becomes the Esc key.
  void Tick(std::int64_t now_ms);
  // Milliseconds until something held is decided; -1 when nothing is held.
  int WaitMs(std::int64_t now_ms) const;

  bool HasByte() const { return !out_.empty(); }
  bool Pasting() const { return paste_.has_value(); }
  // The last cursor position report (ESC [ row ; column R) that arrived, 1-based; it
  // is a sequence like the others and types nothing.
  std::optional<std::pair<int, int>> TakeCursorReport() { return std::exchange(cursor_report_, std::nullopt); }
  std::uint8_t TakeByte();
  // Drops everything decoded and held (keys typed while the screen could not be seen).
  void Clear();

 private:
  enum class Prefix { kNone, kStarted, kShift, kCtrl, kPlain, kAlt };
  void Decode(const KeyEvent& event, bool alt);
  bool DecodePrefixed(const KeyEvent& event, Prefix was);
  void EmitScan(std::uint8_t scan);
  bool ContinueSequence(const KeyEvent& event, std::int64_t now_ms);
  void ReleaseSequence();

  // An escape sequence begun and not ended: Esc [ (CSI) or Esc O (SS3), and the bytes
  // after it so far.
  struct Sequence {
    char introducer;
    std::string body;
    std::int64_t last_ms;
  };

  int escape_delay_ms_;
  std::optional<std::int64_t> esc_at_;
  std::optional<Sequence> sequence_;
  std::optional<std::pair<int, int>> cursor_report_;
  // Inside a bracketed paste: when its last key came, and whether that was a CR.
  struct Paste {
    std::int64_t last_ms;
    bool after_cr;
  };
  std::optional<Paste> paste_;
  bool PastedLineEnd(const KeyEvent& event, std::int64_t now_ms);
  Prefix prefix_ = Prefix::kNone;
  std::deque<std::uint8_t> out_;
};

}  // namespace quaylot
