// The status line on the bottom row: draws the items of the definition chosen
// by the focused view's help context (status_defs.h) and turns clicks on them
// into commands sent through the desktop's dispatch; handleStatusKey does
// the same for their keys.
//
// FINAL CUT 0.8.0's FStatusBar cannot swap its keys by context: clear() and
// remove() leave their accelerators active and insert() adds a duplicate
// callback each time. This line draws and binds from the definitions instead.
#pragma once

#include <final/final.h>

#include "toolkit/left_button.h"
#include "toolkit/status_defs.h"

namespace stirpex::toolkit {

class TStatusLine final : public TLeftButtonOnly<finalcut::FWindow> {
 public:
  explicit TStatusLine(finalcut::FWidget* parent);
  // Redraws when the definition for the focused context changed since the last drawing.
  void update();

 protected:
  void draw() override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  static unsigned long offered(const StatusDef* def);
  const StatusDef* drawnDef_{nullptr};
  unsigned long drawnOffered_{0};
  bool drawn_{false};
};

// Turns a key bound by the definition of the focused context into its command; true when it did.
// Windows call it for every key their controls leave alone.
bool handleStatusKey(finalcut::FKey key);
// The toolkit key code of a status-line key.
finalcut::FKey keyCode(GedKey key);

}  // namespace stirpex::toolkit
