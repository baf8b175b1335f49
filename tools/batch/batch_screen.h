// The batch companion's screen: message boxes become lines on standard error,
// the status box a one-line spinner there when standard error is a terminal.
#pragma once

#include "core/screen.h"

class BatchScreen : public GedScreen {
 public:
  void errorMessage(const char* text, bool goOn) override;
  void notice(const char* text) override;
  std::unique_ptr<GedStatusBox> openStatus(const char* text, const char* title) override;
};

// Installs the batch screen and the handler of numbered errors; sets the reader's mode.
void batchInstallScreen();
