// Message boxes in the classic style: the class flag picks the title
// ("Error", "Warning", ...); mfOKButton alone is titled "Warning".
#pragma once

#include <string>

enum : unsigned {
  mfWarning = 0x0000,
  mfError = 0x0001,
  mfInformation = 0x0002,
  mfConfirmation = 0x0003,
  mfOKButton = 0x0100,
  mfYesButton = 0x0200,
  mfNoButton = 0x0400,
  mfCancelButton = 0x0800,
};

// Shows text (trailing line feeds kept off the screen) modally; returns cmOK or cmCancel,
// or with mfYesButton cmYes or cmNo (Esc answers No).
int messageBox(const std::string& text, unsigned flags);
