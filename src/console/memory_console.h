// SPDX-License-Identifier: MIT
// A console for tests: keys come from a queue, the screen stays readable as cells,
// and waits only advance a virtual clock.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

namespace quaylot {

// Thrown when the program asks for a key that the test did not queue, so that a test
// that expected the program to stop earlier fails instead of hanging.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the program read more keys than the test queued") {}
};

class MemoryConsole : public Console {
 public:
  std::uint8_t ReadKey() override;
  void Delay(int milliseconds) override { elapsed_ms_ += milliseconds; }
  void Present() override {
    if (on_present_) on_present_();
  }
  void Repaint() override { ++repaints_; }
  void Tone(int hertz, int milliseconds) override;
  void Suspend() override { ++suspends_; }
  void Resume() override { ++resumes_; }

  // Queues typed characters, one byte each.
  void Type(std::string_view text);
  // Queues an extended key: 0, then its scan code.
  void Extended(std::uint8_t scan_code);
  void Key(std::uint8_t byte) { keys_.push_back(byte); }
  std::size_t PendingKeys() const { return keys_.size(); }
  // A hook run each time the program presents the screen during long work (every
  // time: pacing is the terminal's matter).
  void OnPresent(std::function<void()> hook) { on_present_ = std::move(hook); }
  // A hook run before every key is handed out (the key storm checks invariants here).
  void OnKeyRead(std::function<void()> hook) { on_key_read_ = std::move(hook); }

  long ElapsedMs() const { return elapsed_ms_; }
  const std::vector<std::pair<int, int>>& Tones() const { return tones_; }
  int Suspends() const { return suspends_; }
  int Resumes() const { return resumes_; }
  int Repaints() const { return repaints_; }
  int KeysRead() const { return keys_read_; }

  // The screen as 25 rows of text, with CP437 bytes as they are.
  std::vector<std::string> Rows() const;
  // One row's text between two columns, inclusive.
  std::string Text(int row, int from_column, int to_column) const;
  std::uint8_t AttrAt(int column, int row) const { return screen_.At(column, row).attr; }

 private:
  std::deque<std::uint8_t> keys_;
  std::function<void()> on_key_read_;
  std::function<void()> on_present_;
  long elapsed_ms_ = 0;
  std::vector<std::pair<int, int>> tones_;
  int suspends_ = 0, resumes_ = 0, keys_read_ = 0, repaints_ = 0;
};

}  // namespace quaylot
