// SPDX-License-Identifier: MIT
#include "console/terminal_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/key_decoder.h"
#include "console/present_pace.h"
#include "console/renderer.h"
#include "platform/clock.h"
#include "platform/terminal_device.h"
#include "text/cp437.h"

namespace quaylot {
namespace {

// How long a key wait sleeps at most before it looks at the signal flag again.
constexpr int kSignalPollMs = 200;

// Terminals number the colours red-first (as ANSI does), the PC blue-first.
constexpr std::int8_t kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class ColourMode { kSixteen, kEight, kNone };

ColourMode ModeFor(int colours) {
  if (colours < 8) return ColourMode::kNone;
  return colours >= 16 ? ColourMode::kSixteen : ColourMode::kEight;
}

TerminalConsole* g_active_console = nullptr;

void AtExitRestore() {
  if (g_active_console != nullptr) g_active_console->Stop();
}

// The command interpreter runs on the normal screen, so what the program wrote for the
// operator before handing over ("type EXIT to return") is written there again.
void PrintScreenText(const Screen& screen, bool unicode) {
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row)
    if (screen.RowText(row).find_first_not_of(' ') != std::string::npos) last = row;
  std::string text;
  for (int row = 1; row <= last; ++row) {
    std::string line = screen.RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    for (char c : line) {
      const auto byte = static_cast<std::uint8_t>(c);
      text += unicode ? Cp437ToUtf8(byte) : std::string(1, Cp437ToAscii(byte));
    }
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

struct TerminalConsole::Impl {
  TerminalDevice device;
  std::optional<TerminalRenderer> renderer;
  std::string output;
  // The cursor reports still to come from the repeat probe, each meaning that REP works
  // for its kind of glyph.
  std::deque<TerminalRenderer::RepeatReport> repeat_reports;
  bool repeat_tested = false;
  bool started = false;
  bool too_small = false;
  bool notice_shown = false;
  bool force_paint = true;
  bool hangup_called = false;
  ColourMode colours = ColourMode::kNone;
  std::uint64_t painted_generation = 0;
  int painted_column = 0, painted_row = 0;
  KeyDecoder decoder;
  PresentPace pace;

  void Begin();
  void CheckSize();
  void Paint(Screen& screen);
  void ShowNotice();
  TermCell Look(const quaylot::Cell& cell) const;
  // The normal colours back, for the terminal's next owner (the renderer then knows
  // the style is reset).
  std::string ResetStyle();
  std::pair<int, int> Cursor() const { return renderer->Cursor().value_or(std::make_pair(0, 0)); }
  // The screen after the terminal was taken again: size learnt, everything painted anew.
  void Retaken();
  // Serves a stop asked for and the go-on after any stop: whether the terminal was
  // taken again.
  bool CheckJobControl();
  // Reads one key or resize and feeds it on; false when nothing came within `wait_ms`.
  bool ReadInput(int wait_ms);
  void TakeCursorReport();
  // Takes the keys decoded while the notice is up: whether one of them was Q or Esc.
  bool NoticeKeysLeave();
};

void TerminalConsole::Impl::Begin() {
  colours = ModeFor(device.Colours());
  renderer.emplace(device.Codes(), device.Utf8());
  repeat_tested = false;
  repeat_reports.clear();
  decoder.Clear();
  started = true;
  hangup_called = false;
  CheckSize();
  force_paint = true;
  notice_shown = false;
}

void TerminalConsole::Impl::CheckSize() {
  too_small = device.Rows() < kScreenRows || device.Columns() < kScreenColumns;
  if (renderer) renderer->SetTerminalSize(device.Columns(), device.Rows());
}

TermCell TerminalConsole::Impl::Look(const quaylot::Cell& cell) const {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  TermCell look;
  look.glyph = device.Utf8() ? Cp437ToUnicode(cell.ch)
                             : static_cast<char32_t>(static_cast<unsigned char>(Cp437ToAscii(cell.ch)));
  look.style.blink = (cell.attr & 0x80) != 0;
  switch (colours) {
    case ColourMode::kSixteen:
      look.style.fg = static_cast<std::int8_t>(kTerminalColour[fg & 7] + (fg & 8));
      look.style.bg = kTerminalColour[bg];
      break;
    case ColourMode::kEight:
      look.style.fg = kTerminalColour[fg & 7];
      look.style.bg = kTerminalColour[bg];
      look.style.bold = (fg & 8) != 0;
      break;
    case ColourMode::kNone:
      look.style.reverse = bg != 0;
      look.style.bold = (fg & 8) != 0;
      break;
  }
  return look;
}

void TerminalConsole::Impl::ShowNotice() {
  if (notice_shown) return;
  const int columns = device.Columns(), rows = device.Rows();
  const std::string lines[] = {
      "Quaylot needs a terminal of",
      "80 columns and 25 rows.",
      "This one has " + std::to_string(columns) + "x" + std::to_string(rows) + ".",
      "Please make it larger,",
      "or press Q or Esc to save and leave.",
  };
  const int count = static_cast<int>(std::size(lines));
  const TerminalCodes& codes = device.Codes();
  std::string out = codes.reset + codes.clear_screen;
  const int top = std::max(0, (rows - count) / 2);
  for (int i = 0; i < count && top + i < rows; ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), columns);
    out += codes.move_to(top + i, std::max(0, (columns - length) / 2));
    out.append(lines[i], 0, static_cast<std::size_t>(length));
  }
  out += codes.move_to(0, 0);
  device.Write(out);
  renderer->Invalidate();
  notice_shown = true;
}

void TerminalConsole::Impl::Paint(Screen& screen) {
  const bool bells = screen.TakeBells() > 0;
  if (too_small) {
    if (bells) device.Write(device.Codes().bell);
    ShowNotice();
    return;
  }
  const int column = std::clamp(screen.CursorColumn(), 1, kScreenColumns);
  const int row = std::clamp(screen.CursorRow(), 1, kScreenRows);
  if (!bells && !force_paint && screen.Generation() == painted_generation && column == painted_column &&
      row == painted_row)
    return;
  TerminalRenderer::Frame frame;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      frame[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))] = Look(screen.At(c, r));
    }
  }
  output.clear();
  if (bells) output += device.Codes().bell;
  renderer->Update(frame, row - 1, column - 1, output);
  if (!repeat_tested) {
    if (auto reports = renderer->TestRepeat(row - 1, column - 1, output)) {
      repeat_reports.assign(reports->begin(), reports->end());
      repeat_tested = true;
    }
  }
  device.Write(output);
  force_paint = false;
  painted_generation = screen.Generation();
  painted_column = column;
  painted_row = row;
}

std::string TerminalConsole::Impl::ResetStyle() {
  std::string reset;
  renderer->ResetStyle(reset);
  return reset;
}

void TerminalConsole::Impl::Retaken() {
  CheckSize();
  notice_shown = false;
  force_paint = true;
}

bool TerminalConsole::Impl::CheckJobControl() {
  if (!device.JobSignalPending()) return false;
  const std::string reset = ResetStyle();
  device.ServeJobSignal(reset, Cursor());
  Retaken();
  return true;
}

bool TerminalConsole::Impl::NoticeKeysLeave() {
  // Nobody can see what a key would do; only leaving is offered. Esc is a lone Esc, told
  // from Alt-keys and escape sequences by the decoder.
  bool leave = false;
  while (decoder.HasByte()) {
    const std::uint8_t byte = decoder.TakeByte();
    if (byte == 0) {
      if (decoder.HasByte()) decoder.TakeByte();
      continue;
    }
    leave = leave || byte == 'q' || byte == 'Q' || byte == 27;
  }
  return leave;
}

void TerminalConsole::Impl::TakeCursorReport() {
  const auto report = decoder.TakeCursorReport();
  if (!report || repeat_reports.empty()) return;
  // The reports come in the order the probe asked for them.
  const TerminalRenderer::RepeatReport expected = repeat_reports.front();
  repeat_reports.pop_front();
  renderer->AllowRepeat(expected.wide, *report == std::make_pair(expected.row, expected.column));
}

bool TerminalConsole::Impl::ReadInput(int wait_ms) {
  const TerminalInput input = device.Read(wait_ms);
  switch (input.kind) {
    case TerminalInput::Kind::kNothing:
      decoder.Tick(input.at_ms);
      return false;
    case TerminalInput::Kind::kResize:
      CheckSize();
      notice_shown = false;
      force_paint = true;
      return true;
    case TerminalInput::Kind::kKey:
      if (input.key) decoder.Feed(*input.key, input.at_ms);
      TakeCursorReport();
      return true;
  }
  return false;
}

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>()) {}

TerminalConsole::~TerminalConsole() { Stop(); }

bool TerminalConsole::Start(std::string& error) {
  Impl& d = *impl_;
  if (d.started) return true;
  if (!d.device.Open(error)) return false;
  d.Begin();
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(AtExitRestore);
    exit_hook = true;
  }
  g_active_console = this;
  return true;
}

void TerminalConsole::Stop() {
  Impl& d = *impl_;
  if (!d.started) return;
  d.started = false;
  d.device.Close(d.ResetStyle());
  d.renderer.reset();
  g_active_console = nullptr;
}

bool TerminalConsole::EndRequested() const { return impl_->started && impl_->device.EndSignal() != 0; }

void TerminalConsole::CheckEndSignal() {
  const int signo = impl_->device.EndSignal();
  // The hangup handler may wait for keys itself (a failure notice): it goes on.
  if (signo != 0 && !impl_->hangup_called) Leave(128 + signo);
}

void TerminalConsole::Leave(int exit_code) {
  Impl& d = *impl_;
  d.hangup_called = true;
  if (hangup_handler_) hangup_handler_();
  Stop();
  std::exit(exit_code);
}

std::uint8_t TerminalConsole::ReadKey() {
  Impl& d = *impl_;
  if (!d.started) return 27;
  for (;;) {
    CheckEndSignal();
    d.CheckJobControl();
    if (d.too_small && d.NoticeKeysLeave()) {
      if (!d.hangup_called) Leave(0);
      return 27;  // the hangup handler is already saving: its own question is answered
    }
    if (!d.too_small && d.decoder.HasByte()) {
      d.pace.KeyHandedOut(MonotonicMs());
      return d.decoder.TakeByte();
    }
    // Keys already typed are taken before the screen is painted, so that a burst of
    // them (a held key over a slow link) is painted once, when it has been handled.
    if (!d.ReadInput(0)) {
      d.Paint(screen_);
      const int held = d.decoder.WaitMs(MonotonicMs());
      d.ReadInput(held < 0 ? kSignalPollMs : std::min(held, kSignalPollMs));
    }
  }
}

void TerminalConsole::Delay(int milliseconds) {
  Impl& d = *impl_;
  if (!d.started) {
    SleepMs(milliseconds);
    return;
  }
  d.Paint(screen_);
  const std::int64_t end = MonotonicMs() + milliseconds;
  for (;;) {
    CheckEndSignal();
    if (d.CheckJobControl()) d.Paint(screen_);
    const std::int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    SleepMs(static_cast<int>(std::min<std::int64_t>(left, kSignalPollMs)));
  }
}

void TerminalConsole::Present() {
  Impl& d = *impl_;
  if (!d.started || d.device.HandedOver()) return;
  const auto keys_waiting = [&d] { return d.decoder.HasByte() || d.device.InputWaiting(); };
  // A resize meanwhile is learnt before painting; keys read on the way wait in the decoder.
  while (d.ReadInput(0)) {
  }
  if (d.CheckJobControl() || d.pace.Due(MonotonicMs(), keys_waiting)) d.Paint(screen_);
}

void TerminalConsole::Repaint() {
  Impl& d = *impl_;
  if (!d.started || d.device.HandedOver()) return;
  d.renderer->Invalidate();
  d.notice_shown = false;
  d.force_paint = true;
}

void TerminalConsole::Tone(int /*hertz*/, int milliseconds) {
  if (impl_->started && !impl_->device.HandedOver()) impl_->device.Write(impl_->device.Codes().bell);
  Delay(milliseconds);
}

void TerminalConsole::Suspend() {
  Impl& d = *impl_;
  if (!d.started || d.device.HandedOver()) return;
  d.Paint(screen_);
  const std::string reset = d.ResetStyle();
  d.device.HandOver(reset, d.Cursor());
  PrintScreenText(screen_, d.device.Utf8());
}

void TerminalConsole::Resume() {
  Impl& d = *impl_;
  if (!d.started || !d.device.HandedOver()) return;
  d.device.TakeBack();
  d.Retaken();
  d.decoder.Clear();
  d.Paint(screen_);
}

}  // namespace quaylot
