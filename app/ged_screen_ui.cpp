/*
 * Connects the core's messages, status boxes and error codes to the toolkit's windows, and
 * restores the terminal when the program ends abruptly. gedInstallScreen registers the screen
 * object, the restore function as fatal hook and the error handler. gedSaveTerminal has to run
 * before the toolkit changes the terminal modes, since the modes it finds are the ones put back.
 */
#include "app/ged_screen_ui.h"

#include <final/final.h>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "app/TStatusBox.h"
#include "app/message_box.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/screen.h"

namespace {

class ToolkitScreen : public GedScreen {
 public:
  void errorMessage(const char* text, bool goOn) override {
    messageBox(text, mfError | mfOKButton);
    // The box is closed before the exit, so the user has read the message by then.
    if (!goOn) ged_fatal_exit();
  }
  void notice(const char* text) override { messageBox(text, mfOKButton); }
  std::unique_ptr<GedStatusBox> openStatus(const char* text, const char* title) override {
    return std::make_unique<TStatusBox>(text, title);
  }
};

// Static, so the pointer given to ged_set_screen stays valid for the whole run.
ToolkitScreen toolkitScreen;

// Shows the class message with the code in it as an error box.
void showCoded(const char* format, int16_t code) {
  char text[96];
  // snprintf cuts a message that would overrun the buffer and still ends it with a NUL.
  std::snprintf(text, sizeof text, format, static_cast<int>(code));
  messageBox(text, mfError | mfOKButton);
}

}  // namespace

namespace {

termios savedTermios{};
bool haveSavedTermios = false;

// Mouse reports off, plain attributes, cursor shown, the 16 colours the toolkit
// reprogrammed back to the terminal's own, normal keypad, main screen.
constexpr char kTerminalReset[] =
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1015l"
    "\x1b[0m\x1b[?25h\x1b]104\x07\x1b[?1l\x1b>\x1b[?1049l";

}  // namespace

// When standard input is not a terminal tcgetattr fails, the flag stays false and the restore
// leaves the modes alone.
void gedSaveTerminal() { haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0; }

void gedRestoreTerminal() {
  // Written straight to the descriptor, past any stdio buffer; the size less one leaves out the
  // closing NUL.
  ssize_t ignored = write(STDOUT_FILENO, kTerminalReset, sizeof kTerminalReset - 1);
  (void)ignored;
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

void gedInstallScreen() {
  ged_set_screen(&toolkitScreen);
  ged_set_fatal_hook(&gedRestoreTerminal);
  ged_set_error_handler(&gedErrorHandler);
}

// The tests run upwards, so each range starts where the one before ended, and single codes are
// picked out before the range that holds them. Code 250 shows a box and returns 201; 302 and 413
// return 1 with no box; 500 and above return 201 with no box.
int16_t gedErrorHandler(int16_t code, GedNode*) {
  if (code < 100) {
    showCoded("GEDCOM ERROR:  Memory Error Number %d has occurred", code);
    ged_fatal_exit();
  }
  if (code < 200) {
    showCoded("GEDCOM ERROR:  IO Error Number %d has  occurred", code);
    ged_fatal_exit();
  }
  if (code < 300) {
    showCoded("GEDCOM ERROR:  Bad GEDCOM Error Number %d has occurred", code);
    return 201;
  }
  if (code == 302) return 1;
  if (code < 400) {
    showCoded("GEDCOM ERROR:  GEDPROC Error Number %d has  occurred", code);
    return 201;
  }
  if (code == 410) errorMessage("Could Not Open A File.", false);
  if (code == 412) {
    messageBox("Varnel does not support GEDCOM files that span multiple disks.", mfError | mfOKButton);
    return 201;
  }
  if (code == 413) return 1;
  if (code < 500) {
    showCoded("GEDCOM ERROR:  GEDHASH Error Number %d has occurred", code);
    return 201;
  }
  return 201;
}
