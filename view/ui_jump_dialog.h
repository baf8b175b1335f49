// The jump dialog: the user types a cross-reference to open a record window at.
#pragma once

#include <final/final.h>

#include <memory>
#include <string>

#include "toolkit/TGedWindow.h"
#include "toolkit/left_button.h"

// Longest text the input line takes.
constexpr size_t JUMP_TEXT_MAX = 29;

class TJumpDialog final : public TGedWindow {
 public:
  TJumpDialog();
  // The text typed, at most JUMP_TEXT_MAX characters.
  std::string text() const;
  // Puts text into the input line (for tests and a repeated jump).
  void setText(const std::string& text);

 private:
  // The label comes first, so it outlives its input line: FINAL CUT 0.8.0's label follows its
  // line through the line's "destroy" callback, and does not take that callback back itself.
  TGedLabel label_{this};
  // The controls in the order of the dialog's Tab stops.
  TGedLineEdit input_{this};
  TGedButton ok_{this};
  TGedButton cancel_{this};
};

// A new jump dialog "Enter An XRef Value" with the focus on its input line.
std::unique_ptr<TJumpDialog> jumpDialog();
