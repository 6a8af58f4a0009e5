// SPDX-License-Identifier: MIT
// The one-line editor of every prompt and of Alter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/program.h"

namespace quaylot {

// Prompt mode always overwrites and knows no colour or cursor-jump keys; text edit
// mode (Alter, in the list window only) inserts or overwrites as InsertMode says and
// adds the colour keys, Ctrl-Left/Right and the indicator on rows 24 and 25.
enum class EditMode : std::uint8_t { kPrompt, kTextEdit };

// Edits one field at (column, row) of the current window until Enter, Down or Esc
// and returns the result, at most max_length (1 to 127) characters. The caller has
// drawn initial_text on the field and put the cursor on its first cell. Enter and Down
// give the edited text, padded with blanks to max_length unless deletions shortened
// it; Esc gives initial_text cut to max_length, or an empty text when every character
// had been deleted. A field at column 1 with max_length 127 scrolls across columns 1
// to 78; any other field must end by column 77. A max_length outside 1 to 127 is taken
// to the nearer end.
std::string EditLine(Program& program, std::string_view initial_text, int column, int row, int max_length,
                     EditMode mode);

// Draws initial_text on the field as the editor shows it and puts the cursor on the
// field's first cell: for a caller whose text does not yet stand where the field is.
void DrawField(Program& program, std::string_view initial_text, int column, int row, int max_length);

// One edit, a key at a time: what EditLine runs, open for tests and fuzzing.
class LineEditor {
 public:
  LineEditor(Program& program, std::string_view initial_text, int column, int row, int max_length, EditMode mode);

  // Reads one key (two bytes for an extended key) and acts on it; false once the
  // edit has ended.
  bool HandleKey();
  bool Ended() const { return ended_; }
  // Draws the field as it stands, with the cursor on the edit position.
  void Show();
  // The working text cut to max_length.
  std::string Result() const;

  const std::string& WorkingText() const { return working_; }
  int EditPosition() const { return position_; }
  int ScrollOffset() const { return scroll_; }
  bool CodePending() const { return code_pending_; }

 private:
  int OrdinaryKey(unsigned char byte);
  int ExtendedKey(unsigned char code);
  void TextEditKey(unsigned char code);
  void Insert(int key);
  void Backspace();
  void Left();
  void Right();
  void FieldStart();
  void FieldEnd();
  void RefreshIndicator();
  void DeleteAt(int position);
  void InsertAt(int position, const std::string& piece);
  void SetScroll(int offset);
  std::string Visible(int from, int count) const;
  void WriteAt(const std::string& text);
  void Redraw(bool clearing_blank);
  void CursorOnEditPosition();

  Program& program_;
  Screen& screen_;
  std::string initial_;  // brought back by Esc
  std::string working_;
  int x_, y_;
  int max_length_;
  bool text_edit_;
  int position_ = 1;  // 1-based index in the working text of the character under the cursor
  int scroll_ = 0;    // characters hidden left of the field
  bool code_pending_ = false;
  bool blink_wanted_ = false;
  bool ended_ = false;
};

}  // namespace quaylot
