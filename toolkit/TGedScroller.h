// A scrolling view over lines that are drawn on demand (no off-screen copy):
// the classic scroller with a delta (the top-left position shown), a limit
// (the scrollable extent) and the window's two standard scroll bars.
//
// How to use it: derive, implement draw() with delta() and the view's size,
// call setLimit(columns, lines) once the extent is known. Keys (arrows,
// PgUp/PgDn, Home/End, Ctrl-PgUp/PgDn) and the wheel scroll. Make the bars
// with TGedWindow::standardScrollBar.
#pragma once

#include <final/final.h>

// Where a scroll bar's last action moves a position of value, page being the view's extent
// along the bar (the toolkit's bars report arrows, page clicks and wheel turns without moving).
int gedScrollBarTarget(const finalcut::FScrollbar* bar, int value, int page);

class TGedScroller : public finalcut::FWidget {
 public:
  TGedScroller(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar);

  // Sets the scrollable extent in columns and lines.
  void setLimit(int columns, int lines);
  // Shows column x and line y at the top-left corner (kept inside the limit).
  void scrollTo(int x, int y);
  int deltaX() const { return deltaX_; }
  int deltaY() const { return deltaY_; }
  int limitX() const { return limitX_; }
  int limitY() const { return limitY_; }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onWheel(finalcut::FWheelEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void adjustSize() override;
  // Called after the delta changed, before the redraw.
  virtual void scrolled() {}

 private:
  void barChanged(finalcut::FScrollbar* bar, bool vertical);
  void updateBars();
  int rows() const { return static_cast<int>(getHeight()); }
  int cols() const { return static_cast<int>(getWidth()); }

  finalcut::FScrollbar* hBar_;
  finalcut::FScrollbar* vBar_;
  int deltaX_{0};
  int deltaY_{0};
  int limitX_{0};
  int limitY_{0};
};
