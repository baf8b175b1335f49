// Message boxes in the classic style: the class flag picks the title
// ("Error", "Warning", "Information", "Confirm"); mfOKButton alone is titled
// "Warning". F1 in a box shows the help of the place it was opened from.
#pragma once

#include <string>

namespace stirpex::toolkit {

enum : unsigned {
  mfWarning = 0x0000,
  mfError = 0x0001,
  mfInformation = 0x0002,
  mfConfirmation = 0x0003,
  mfOKButton = 0x0100,
  mfYesButton = 0x0200,
  mfNoButton = 0x0400,
  mfCancelButton = 0x0800,
  mfNoDefault = 0x1000,  // with Yes and No: No has the focus, so Enter alone changes nothing
};

// Shows text (trailing line feeds kept off the screen) modally; returns cmOK or cmCancel,
// or with mfYesButton cmYes or cmNo (Esc answers No).
int messageBox(const std::string& text, unsigned flags);
// Asks text with Yes and No, No having the focus; true for Yes.
bool confirmBox(const std::string& text);

}  // namespace stirpex::toolkit
