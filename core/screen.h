// What the engine needs of the screen. The program fills it in with message
// boxes and a status box on the toolkit; the batch companion with standard
// error. The engine itself never includes the toolkit.
#pragma once

#include <memory>

// The please-wait box of a long job: a fixed message and a spinner.
class GedStatusBox {
 public:
  virtual ~GedStatusBox() = default;
  // Advances the spinner one frame and shows it at once.
  virtual void tick() = 0;
};

class GedScreen {
 public:
  virtual ~GedScreen() = default;
  // Shows text in an error box; unless goOn, ends the program with exit status 255.
  virtual void errorMessage(const char* text, bool goOn) = 0;
  // Shows a notice or warning with an OK button only.
  virtual void notice(const char* text) = 0;
  // Opens a status box with a message and a title; closed when the result is destroyed.
  virtual std::unique_ptr<GedStatusBox> openStatus(const char* text, const char* title) = 0;
};

// Installs the screen the engine talks to; null restores the plain standard-error one.
void ged_set_screen(GedScreen* screen);
// The installed screen (never null).
GedScreen& ged_screen();

// Error box with text; unless goOn, closes everything and ends the program with 255.
void errorMessage(const char* text, bool goOn = false);
