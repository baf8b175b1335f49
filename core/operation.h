// An operation the user started (opening and indexing a file, a list of trees,
// a split, splitting every tree, viewing a file): each warning is shown once in
// it, however often it is raised, so that a file with ten thousand overlong
// xrefs gives one box and not ten thousand. A warning is a numbered error that
// lets the program go on, or any text given to ged_warn_once. A screen may hold
// the warnings back until the operation ends and show each with the number of
// times it was raised (GedScreen::holdsWarnings). Operations nest: an inner
// one counts on its own, and the outer one goes on counting when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GedOperation {
 public:
  GedOperation();
  // Shows the held warnings (when the screen holds them) and ends the operation.
  ~GedOperation();
  GedOperation(const GedOperation&) = delete;
  GedOperation& operator=(const GedOperation&) = delete;

  // Counts one raise of text; true when it is the first in this operation.
  bool count(const std::string& text);
  // Shows the warnings held so far and forgets them.
  void showHeld();

 private:
  struct Seen {
    std::string text;
    uint32_t count;
  };
  std::vector<Seen> seen_;  // in the order first raised
  size_t shown_ = 0;        // seen_[0, shown_) were shown as held warnings
};

// While one lives, the warnings that would be shown now are kept instead, for a screen that
// cannot show a box in the middle of drawing: it shows them once the drawing is done.
class GedWarningHold {
 public:
  GedWarningHold();
  ~GedWarningHold();
  GedWarningHold(const GedWarningHold&) = delete;
  GedWarningHold& operator=(const GedWarningHold&) = delete;
  // The warnings kept so far, in the order raised; they are the caller's to show.
  std::vector<std::string> take();
};

// Shows text in an error box that lets the program go on: once per running operation,
// every time outside one (kept while a GedWarningHold lives).
void ged_warn_once(const char* text);
