// The batch companion's screen: message boxes become lines on standard error,
// the status box a one-line spinner there when standard error is a terminal.
// A warning is written once per operation, when the operation ends, with how
// often it was raised: "... Error Number 405 has occurred (12 times)".
#pragma once

#include "core/screen.h"

class BatchScreen : public GedScreen {
 public:
  void errorMessage(const char* text, bool goOn) override;
  void notice(const char* text) override;
  std::unique_ptr<GedStatusBox> openStatus(const char* text, const char* title) override;
  // Warnings come when their operation ends, each once, with the times it was raised.
  bool holdsWarnings() const override { return true; }
  void heldWarning(const char* text, uint32_t count) override;
};

// Installs the batch screen, the memory handler and the signal handlers; sets the reader's mode.
void batchInstallScreen();
