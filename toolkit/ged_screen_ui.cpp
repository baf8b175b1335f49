#include "toolkit/ged_screen_ui.h"

#include <final/final.h>

#include <termios.h>
#include <unistd.h>

#include "core/cleanup.h"
#include "core/errors.h"
#include "toolkit/TStatusBox.h"
#include "toolkit/message_box.h"

using namespace stirpex::core;

namespace stirpex::toolkit {

void ProgramReporter::notice(const std::string& text) { messageBox(text, mfOKButton); }

void ProgramReporter::error(const std::string& text) {
  if (holds_ > 0)
    kept_.push_back(text);
  else
    messageBox(text, mfError | mfOKButton);
}

std::unique_ptr<core::StatusBox> ProgramReporter::openStatus(const char* text, const char* title) {
  return std::make_unique<TStatusBox>(text, title);
}

ProgramReporter::Hold::Hold(ProgramReporter& reporter) : reporter_(reporter) { ++reporter_.holds_; }

ProgramReporter::Hold::~Hold() {
  if (--reporter_.holds_ == 0) reporter_.kept_.clear();
}

std::vector<std::string> ProgramReporter::Hold::take() {
  std::vector<std::string> out;
  out.swap(reporter_.kept_);
  return out;
}

ProgramReporter& programReporter() {
  static ProgramReporter reporter;
  return reporter;
}

namespace {

termios savedTermios{};
bool haveSavedTermios = false;

// FINAL CUT 0.8.0: ending the program inside a callback leaves the terminal raw, on the
// alternate screen, with mouse tracking on; the fatal path and the signal handler send
// this first (written with write(2), safe in a signal handler): mouse
// reports off, plain attributes, cursor shown, the 16 colours the toolkit
// reprogrammed back to the terminal's own, normal keypad, main screen.
constexpr char kTerminalReset[] =
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1015l"
    "\x1b[0m\x1b[?25h\x1b]104\x07\x1b[?1l\x1b>\x1b[?1049l";

}  // namespace

void saveTerminal() { haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0; }

void restoreTerminal() {
  ssize_t ignored = write(STDOUT_FILENO, kTerminalReset, sizeof kTerminalReset - 1);
  (void)ignored;
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

void installScreen() { setTerminalRestore(&restoreTerminal); }

// Over the toolkit's own: FINAL CUT 0.8.0 ends SIGTERM and SIGINT through an abort.
void installTerminalCleanup() { installSignalCleanup(); }

}  // namespace stirpex::toolkit
