// The dialog controls of the program built from classic corner rectangles:
// radio clusters with an integer value, check boxes, input lines with a
// history list, labels, static texts and buttons. Texts use the classic
// "~X~" marking for hot keys.
//
//   auto* radio = new TRadioCluster{dlg, {7, 4, 33, 6}, {"~V~iew", "~T~rees"}};
//   auto* name  = makeInputLine(dlg, {7, 14, 27, 15}, 50, hcReportName);
//   makeHistory(dlg, name, {27, 14, 30, 15}, 11);    // Down arrow opens it
//   makeButton(dlg, {8, 17, 16, 19}, "O~k~", cmOK, true);
#pragma once

#include <final/final.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolkit/TGedWindow.h"

namespace stirpex::toolkit {

// Radio buttons with one value: the index of the chosen button (FINAL CUT
// 0.8.0's button group has no integer value). The buttons are the window's own
// controls (so the toolkit's Tab order runs through them); only the chosen one
// takes the focus, so the cluster is one Tab stop. The window owns the cluster.
// The buttons stand one below the other, or side by side in a rectangle one row high.
class TRadioCluster final : public finalcut::FObject {
 public:
  TRadioCluster(TGedWindow* window, GedRect r, std::initializer_list<const char*> labels, int helpCtx);
  int value() const;
  void setValue(int v);
  // Called whenever the user changes the value.
  std::function<void()> onChange;
  // Focuses the chosen button (the cluster as one stop of the Tab order).
  void focusValue();
  // The chosen button, the control that takes the cluster's focus.
  finalcut::FWidget* chosenButton() const { return buttons_[static_cast<size_t>(value())]; }
  // Moves the choice (and the focus) by that many buttons, round the cluster.
  void step(int by);
  // Shows the buttons' states again.
  void redraw();

 private:
  void choose(size_t i, bool byUser);
  std::vector<finalcut::FRadioButton*> buttons_;
  size_t value_{0};
  bool changing_{false};
};

// A check box with a classic text.
finalcut::FCheckBox* makeCheckBox(TGedWindow* window, GedRect r, const char* text, int helpCtx);
// An input line holding at most maxLength - 1 characters (the classic length counts the NUL).
finalcut::FLineEdit* makeInputLine(TGedWindow* window, GedRect r, int maxLength, int helpCtx);
// A label for a control: its hot key moves the focus there.
finalcut::FLabel* makeLabel(TGedWindow* window, GedRect r, const char* text, finalcut::FWidget* link);
// A static text (no hot key).
finalcut::FLabel* makeStaticText(TGedWindow* window, GedRect r, const char* text);
// A button sending command to the window (cmOK and cmCancel end a modal run); isDefault takes Enter.
finalcut::FButton* makeButton(TGedWindow* window, GedRect r, const char* text, int command, bool isDefault);

// The history button of an input line: Down in the line or a click opens the list of
// earlier entries of history id; entries are recorded when the dialog ends with OK.
finalcut::FButton* makeHistory(TGedWindow* window, finalcut::FLineEdit* line, GedRect r, int id);
// Adds an entry to the history list id (kept for the run, newest last, no duplicates).
void addHistory(int id, const std::string& text);
// The entries of history list id.
const std::vector<std::string>& historyList(int id);
// Opens the history list id below line; the chosen entry replaces the line's text.
void runHistoryList(finalcut::FLineEdit* line, int id);

// The text of an input line as bytes.
std::string lineEditText(const finalcut::FLineEdit* line);
// Puts text into an input line.
void setLineText(finalcut::FLineEdit* line, const char* text);

}  // namespace stirpex::toolkit
