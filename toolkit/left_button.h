// Right and middle clicks do nothing anywhere in the program: every window,
// menu and control it makes drops the mouse events of a report in which a
// button other than the left one is pressed or released (so a left click with
// another button held is dropped too).
//
// FINAL CUT 0.8.0 has no supported hook in front of its own mouse dispatch
// (the handler it installs for mouse reports is private), and its dialogs,
// menus and scroll bars act on right and middle clicks. Every event to a
// widget passes its virtual event(), so the program's widgets drop those
// events there: TLeftButtonOnly<W> is the toolkit's widget W doing so, and
// the program makes its windows and controls from it (the aliases below).
// Controls that the toolkit makes inside its own composite widgets (the file
// dialog's list, the scroll bars of a list box or text view) are out of its
// reach and follow the toolkit.
#pragma once

#include <final/final.h>

namespace stirpex::toolkit {

// True for a mouse event made from a report with a right or middle button pressed or released.
bool droppedMouseEvent(const finalcut::FEvent* ev);

template <typename Widget>
class TLeftButtonOnly : public Widget {
 public:
  using Widget::Widget;

 protected:
  bool event(finalcut::FEvent* ev) override { return droppedMouseEvent(ev) || Widget::event(ev); }
};

using TGedButton = TLeftButtonOnly<finalcut::FButton>;
using TGedLabel = TLeftButtonOnly<finalcut::FLabel>;
using TGedLineEdit = TLeftButtonOnly<finalcut::FLineEdit>;
// A scroll bar of a window: the keys stay with the window's content after a click on it.
class TGedScrollBar final : public TLeftButtonOnly<finalcut::FScrollbar> {
 public:
  using TLeftButtonOnly<finalcut::FScrollbar>::TLeftButtonOnly;

 protected:
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;

 private:
  void keysToContent();
};

}  // namespace stirpex::toolkit
