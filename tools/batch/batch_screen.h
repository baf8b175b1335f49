// The batch companion's reporter: message boxes become lines on standard error,
// the status box a one-line spinner there when standard error is a terminal.
// A warning is written once per operation, when the operation ends, with how
// often it was raised: "... Error Number 405 has occurred (12 times)".
#pragma once

#include "core/reporter.h"

namespace stirpex::batch {

class BatchReporter final : public core::Reporter {
 public:
  void notice(const std::string& text) override;
  void error(const std::string& text) override;

 protected:
  std::unique_ptr<core::StatusBox> openStatus(const char* text, const char* title) override;
  // Warnings come when their operation ends, each once, with the times it was raised.
  bool holdsWarnings() const override { return true; }
  void showWarning(const std::string& text, uint32_t count) override;
};

// The batch companion's one reporter.
BatchReporter& batchReporter();

// Installs the memory handler and the signal handlers; sets the reader's mode.
void batchInstallScreen();

}  // namespace stirpex::batch
