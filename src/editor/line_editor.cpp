// SPDX-License-Identifier: MIT
#include "editor/line_editor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/colour_names.h"
#include "editor/edit_mode_bar.h"
#include "editor/graphics_sets.h"
#include "screen/coloured_line.h"
#include "screen/screens.h"

namespace quaylot {
namespace {

constexpr int kNoKey = -1;     // the key inserts nothing
constexpr int kEnterKey = 13;  // the key ends the edit
constexpr std::size_t kWorkingRoom = 255;
constexpr int kLastFieldColumn = 78;  // the scrolling field's right edge
constexpr int kScrollingLength = 127;
constexpr int kCtrlRightScroll = kScrollingLength - kLastFieldColumn;  // shows 50 to 127

// Scan codes of the editor's colour keys that the console header does not name.
constexpr std::uint8_t kShiftF8 = scan::kShiftF1 + 7;
constexpr std::uint8_t kCtrlF8 = scan::kCtrlF1 + 7;
constexpr std::uint8_t kAlt8 = scan::kAlt1 + 7;

// The colour code Alt-O (or, with blink, Alt-B) puts in. Attributes below 32 take the
// four-byte form so that no code byte is a control character.
std::string ColourCode(const EditorRecord& editor, bool blink) {
  const char lead_in = static_cast<char>(kColourLeadIn);
  if (blink) return {lead_in, '\x02'};
  const int attribute = (editor.EditForeground & 0x0F) + 16 * (editor.EditBackground & 0x07);
  if (attribute < 32) return {lead_in, '\x01', '\x10', static_cast<char>(128 + attribute)};
  return {lead_in, '\x01', static_cast<char>(attribute)};
}

// The brackets, caret, grave accent and tilde are refused like control bytes.
bool IsTypeable(std::uint8_t byte) {
  return byte >= 32 && byte <= 126 && byte != '[' && byte != ']' && byte != '^' && byte != '`' &&
         byte != '~';
}

// Writes bytes without ever leaving the cursor's row: a glyph in the window's last
// column would wrap (and on the bottom row scroll the window), and a line feed would
// move down, so both are left out. Bell, backspace and carriage return stay on the row.
void WriteInRow(Screen& screen, std::string_view bytes) {
  const int width = screen.WindowRight() - screen.WindowLeft() + 1;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 10) continue;
    const bool glyph = byte != 7 && byte != 8 && byte != 13;
    if (glyph && screen.WhereX() >= width) continue;
    screen.Write(std::string_view(&c, 1));
  }
}

}  // namespace

LineEditor::LineEditor(Program& program, std::string_view initial_text, int column, int row, int max_length,
                       EditMode mode)
    : program_(program),
      screen_(program.screen()),
      initial_(initial_text.substr(0, kWorkingRoom)),
      working_(initial_),
      x_(column),
      y_(row),
      max_length_(std::clamp(max_length, 1, kScrollingLength)),
      text_edit_(mode == EditMode::kTextEdit) {
  if (working_.size() < static_cast<std::size_t>(max_length_)) {
    working_.resize(static_cast<std::size_t>(max_length_), ' ');
  }
}

bool LineEditor::HandleKey() {
  if (ended_) return false;
  const std::uint8_t byte = program_.console.ReadKey();
  const int key = byte == 0 ? ExtendedKey(program_.console.ReadKey()) : OrdinaryKey(byte);
  if (position_ <= max_length_ && key != kNoKey && key != kEnterKey) Insert(key);
  ended_ = key == kEnterKey;
  return !ended_;
}

std::string LineEditor::Result() const { return working_.substr(0, static_cast<std::size_t>(max_length_)); }

int LineEditor::OrdinaryKey(unsigned char byte) {
  if (IsTypeable(byte)) return byte;
  switch (byte) {
    case 8:
      Backspace();
      return kNoKey;
    case 13:
      return kEnterKey;
    case 27:
      if (!working_.empty()) working_ = initial_;
      return kEnterKey;
    default:
      return kNoKey;
  }
}

int LineEditor::ExtendedKey(unsigned char code) {
  if (code == scan::kAltI) {
    quaylot::ToggleInsertMode(program_);
  } else if (code == scan::kAltO) {
    code_pending_ = true;
    return code;
  } else if (code == scan::kAltB) {
    code_pending_ = true;
    blink_wanted_ = true;
    return code;
  } else if (code >= scan::kF1 && code <= scan::kF10) {
    const std::uint8_t character = GraphicsCharacter(program_.GraphicsSet, code - scan::kF1 + 1);
    return character == 0 ? kNoKey : character;
  } else if (code == scan::kLeft) {
    Left();
  } else if (code == scan::kRight) {
    Right();
  } else if (code == scan::kDown) {
    return kEnterKey;
  } else if (code == scan::kDel) {
    DeleteAt(position_);
    Redraw(true);
    CursorOnEditPosition();
  } else if (code >= scan::kAltF1 && code <= scan::kAltF10) {
    program_.GraphicsSet = static_cast<std::uint8_t>(code - scan::kAltF1 + 1);
    if (text_edit_) RefreshIndicator();
  } else if (text_edit_) {
    TextEditKey(code);
  }
  return kNoKey;
}

// The keys that act in text edit mode only.
void LineEditor::TextEditKey(unsigned char code) {
  EditorRecord& editor = program_.Editor;
  if (code >= scan::kShiftF1 && code <= kShiftF8) {
    editor.EditForeground = static_cast<std::uint8_t>(code - scan::kShiftF1);
    editor.EditForegroundName = ColourName(editor.EditForeground);
    RefreshIndicator();
  } else if (code >= scan::kCtrlF1 && code <= kCtrlF8) {
    editor.EditForeground = static_cast<std::uint8_t>(8 + code - scan::kCtrlF1);
    editor.EditForegroundName = ColourName(editor.EditForeground);
    RefreshIndicator();
  } else if (code >= scan::kAlt1 && code <= kAlt8) {
    editor.EditBackground = static_cast<std::uint8_t>(code - scan::kAlt1);
    editor.EditBackgroundName = ColourName(editor.EditBackground);
    RefreshIndicator();
  } else if (code == scan::kCtrlLeft) {
    FieldStart();
  } else if (code == scan::kCtrlRight) {
    FieldEnd();
  }
}

// Puts a character, or the pending colour code in its place, at the edit position.
void LineEditor::Insert(int key) {
  const std::string code = ColourCode(program_.Editor, blink_wanted_);
  const std::string piece = code_pending_ ? code : std::string(1, static_cast<char>(key));
  const int length = static_cast<int>(piece.size());
  if (!text_edit_ || !program_.InsertMode) DeleteAt(position_);
  InsertAt(position_, piece);
  // In the last column the text scrolls so that the cursor stays there; so does a code
  // typed just before it, which would put the cursor past the field.
  if (x_ + position_ - 1 - scroll_ + length > kLastFieldColumn) SetScroll(position_ + length - kLastFieldColumn);
  Redraw(false);
  screen_.GotoXY(x_ + position_ - scroll_ + length - 1, y_);
  position_ += length;
  code_pending_ = false;
  blink_wanted_ = false;
}

// In overwrite the text keeps its length: a blank takes the erased character's place.
// In column 1 of a scrolled line the erased character is hidden on the left, so the
// view scrolls back by one, as Left does, and the cursor stays on the edit position.
void LineEditor::Backspace() {
  if (position_ > 1) {
    if (position_ - scroll_ == 1 && scroll_ > 0) --scroll_;
    --position_;
    DeleteAt(position_);
    if (!text_edit_ || !program_.InsertMode) InsertAt(position_, " ");
  }
  Redraw(true);
  CursorOnEditPosition();
}

void LineEditor::Left() {
  if (position_ > 1) --position_;
  if (screen_.WhereX() == 1 && scroll_ > 0) {
    --scroll_;
    Redraw(false);
  }
  CursorOnEditPosition();
}

// Right stops at max_length; only typing reaches the place after the last character.
void LineEditor::Right() {
  if (position_ >= 1 && position_ < max_length_) ++position_;
  if (screen_.WhereX() == kLastFieldColumn) {
    SetScroll(position_ - kLastFieldColumn);
    Redraw(true);
  }
  CursorOnEditPosition();
}

void LineEditor::FieldStart() {
  position_ = 1;
  scroll_ = 0;
  if (max_length_ == kScrollingLength) WriteAt(std::string(kLastFieldColumn, ' '));
  WriteAt(Visible(0, 79 - x_));
  screen_.GotoXY(x_, y_);
}

void LineEditor::FieldEnd() {
  position_ = max_length_;
  if (max_length_ == kScrollingLength) {
    scroll_ = kCtrlRightScroll;
    WriteAt(std::string(kLastFieldColumn, ' '));
    Redraw(false);
    screen_.GotoXY(kLastFieldColumn, y_);
  } else {
    WriteAt(Visible(0, max_length_));
    screen_.GotoXY(x_ + max_length_ - 1, y_);
  }
}

// The indicator is drawn in passing: the field's window, cursor and colour come back,
// so typing never lands elsewhere.
void LineEditor::RefreshIndicator() {
  const ScreenStateGuard keep(screen_);
  ShowEditModeBar(program_);
}

void LineEditor::DeleteAt(int position) {
  if (position >= 1 && static_cast<std::size_t>(position) <= working_.size()) {
    working_.erase(static_cast<std::size_t>(position - 1), 1);
  }
}

// Past the end appends; whatever would pass 255 characters is lost.
void LineEditor::InsertAt(int position, const std::string& piece) {
  const std::size_t at = std::min(static_cast<std::size_t>(position - 1), working_.size());
  working_.insert(at, piece);
  if (working_.size() > kWorkingRoom) working_.resize(kWorkingRoom);
}

// A field that does not start in column 1 could make the column formulas negative.
void LineEditor::SetScroll(int offset) { scroll_ = std::max(offset, 0); }

std::string LineEditor::Visible(int from, int count) const {
  if (count <= 0 || static_cast<std::size_t>(from) >= working_.size()) return {};
  return working_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
}

// Writes from the field's first cell, or nothing when that cell is outside the window.
void LineEditor::WriteAt(const std::string& text) {
  screen_.GotoXY(x_, y_);
  if (screen_.WhereX() != x_ || screen_.WhereY() != y_) return;
  WriteInRow(screen_, text);
}

// The clearing blank wipes a character that moved left.
void LineEditor::Redraw(bool clearing_blank) {
  std::string text = Visible(scroll_, 79 - x_);
  if (clearing_blank) text += ' ';
  WriteAt(text);
}

void LineEditor::CursorOnEditPosition() { screen_.GotoXY(x_ + position_ - 1 - scroll_, y_); }

void LineEditor::Show() {
  Redraw(true);
  CursorOnEditPosition();
}

void DrawField(Program& program, std::string_view initial_text, int column, int row, int max_length) {
  LineEditor(program, initial_text, column, row, max_length, EditMode::kTextEdit).Show();
}

std::string EditLine(Program& program, std::string_view initial_text, int column, int row, int max_length,
                     EditMode mode) {
  LineEditor editor(program, initial_text, column, row, max_length, mode);
  while (editor.HandleKey()) {
  }
  return editor.Result();
}

}  // namespace quaylot
