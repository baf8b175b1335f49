// The program's reporter (core/reporter.h) over the toolkit: error boxes,
// notices, status boxes; and the terminal's restore. installScreen() is
// called once at start.
#pragma once

#include <string>
#include <vector>

#include "core/reporter.h"

namespace stirpex::toolkit {

// What the engine says, shown in the toolkit's message and status boxes.
class ProgramReporter final : public core::Reporter {
 public:
  void notice(const std::string& text) override;
  // An error box, or while a hold lives, kept for its holder to show.
  void error(const std::string& text) override;

  // While one lives, the errors and warnings that would be shown now are kept instead, for a
  // window that cannot show a box in the middle of drawing: it shows them once drawn.
  class Hold {
   public:
    explicit Hold(ProgramReporter& reporter);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // The texts kept so far, in the order raised; they are the caller's to show.
    std::vector<std::string> take();

   private:
    ProgramReporter& reporter_;
  };

 protected:
  std::unique_ptr<core::StatusBox> openStatus(const char* text, const char* title) override;

 private:
  int holds_ = 0;
  std::vector<std::string> kept_;
};

// The program's one reporter.
ProgramReporter& programReporter();

// Installs the terminal restore of the fatal end and of the ending signals.
void installScreen();
// Installs the handler of the ending signals over the toolkit's (once the terminal is up):
// temporary files removed, the terminal given back, the end by the signal's default action.
void installTerminalCleanup();
// Remembers the terminal's modes before the toolkit changes them.
void saveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes); async-signal-safe.
void restoreTerminal();

}  // namespace stirpex::toolkit
