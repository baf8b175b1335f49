// The jump dialog: the user types a cross-reference to open a record window at.
#pragma once

#include <final/final.h>

#include <string>

#include "toolkit/TGedWindow.h"

// Longest text the input line takes.
constexpr size_t JUMP_TEXT_MAX = 29;

class TJumpDialog : public TGedWindow {
 public:
  TJumpDialog();
  // The text typed, at most JUMP_TEXT_MAX characters.
  std::string text() const;
  // Puts text into the input line (for tests and a repeated jump).
  void setText(const std::string& text);

 private:
  // Children of the dialog, deleted with it.
  finalcut::FLineEdit* input_;
  finalcut::FLabel* label_;
  finalcut::FButton* ok_;
  finalcut::FButton* cancel_;
};

// A new jump dialog "Enter An XRef Value" with the focus on its input line.
TJumpDialog* jumpDialog();
