#include "view/ui_jump_dialog.h"

#include "toolkit/commands.h"

using namespace stirpex::toolkit;

namespace stirpex::view {

TJumpDialog::TJumpDialog() : TGedWindow{"Enter An XRef Value"} {
  helpCtx = hcJumpInput;  // its buttons too
  placeWindow(this, GedRect{23, 15, 79, 22}, 1);  // the title bar takes a row of its own
  input_.unsetShadow();
  input_.setMaxLength(JUMP_TEXT_MAX);
  placeChild(&input_, GedRect{21, 2, 53, 3});
  setHelpCtx(&input_, hcJumpInput);
  label_.setText(hotText("Enter ~X~Ref Value:"));
  label_.setAccelWidget(&input_);
  placeChild(&label_, GedRect{2, 2, 20, 3});
  // A button takes one row and its shadow the next (as makeButton places them), so neither
  // reaches the frame.
  ok_.setText(hotText("O~k~"));
  placeChild(&ok_, GedRect{19, 4, 26, 5});
  cancel_.setText(hotText("~C~ancel"));
  placeChild(&cancel_, GedRect{34, 4, 45, 5});
  ok_.addCallback("clicked", [this] { endModal(cmOK); });
  cancel_.addCallback("clicked", [this] { endModal(cmCancel); });
  input_.addCallback("activate", [this] { pressDefault(); });
  setDefaultButton(&ok_);
  input_.setFocus();
}

std::string TJumpDialog::text() const { return input_.getText().toString(); }

void TJumpDialog::setText(const std::string& text) { input_.setText(finalcut::FString{text}); }

std::unique_ptr<TJumpDialog> jumpDialog() { return std::make_unique<TJumpDialog>(); }

}  // namespace stirpex::view
