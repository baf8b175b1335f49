// The jump dialog: the user types a cross-reference to open a record window at.
#pragma once

#include <final/final.h>

#include <memory>
#include <string>

#include "toolkit/TGedWindow.h"
#include "toolkit/left_button.h"

namespace stirpex::view {

// Longest text the input line takes.
constexpr size_t JUMP_TEXT_MAX = 29;

class TJumpDialog final : public toolkit::TGedWindow {
 public:
  TJumpDialog();
  // The text typed, at most JUMP_TEXT_MAX characters.
  std::string text() const;
  // Puts text into the input line (for tests and a repeated jump).
  void setText(const std::string& text);

 private:
  // The label comes first, so it outlives its input line: FINAL CUT 0.8.0's label follows its
  // line through the line's "destroy" callback, and does not take that callback back itself.
  toolkit::TGedLabel label_{this};
  // The controls in the order of the dialog's Tab stops.
  toolkit::TGedLineEdit input_{this};
  toolkit::TGedButton ok_{this};
  toolkit::TGedButton cancel_{this};
};

// A new jump dialog "Enter An XRef Value" with the focus on its input line.
std::unique_ptr<TJumpDialog> jumpDialog();

}  // namespace stirpex::view
