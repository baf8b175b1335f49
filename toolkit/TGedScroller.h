// A scrolling view over text lines that are drawn on demand (no off-screen
// copy): the classic scroller with a delta (the top-left position shown), a
// limit (the scrollable extent) and the window's two scroll bars.
//
// How to use it: derive, implement hasLine(i) and lineText(i) (the line as
// UTF-8), call setLimit(columns, lines) once the extent is known (or guessed:
// lastLine() gives the exact one when End asks for it). draw() shows each
// visible line from display column deltaX() on, cut to the view's width by
// columns and padded with blanks; rows past the last line stay blank. Keys and
// the wheel scroll: arrows, PgUp/PgDn; Home and End go to the first and the
// last line, Ctrl-Home/Ctrl-End and Ctrl-PgUp/Ctrl-PgDn too but keep the
// sideways scroll, Shift-Home/Shift-End scroll sideways to the first and the
// last column. Override onKeyPress for more keys and call this one for the
// rest. startWork() has work() called between events until it returns false.
//
// FINAL CUT 0.8.0's FScrollView keeps an off-screen copy of its whole extent
// (48 bytes a cell), which long files cannot afford: hence this widget.
#pragma once

#include <final/final.h>

#include <cstdint>
#include <string>

#include "toolkit/left_button.h"

namespace stirpex::toolkit {

// Lines one turn of the mouse wheel scrolls.
constexpr int GED_WHEEL_LINES = 3;

// Where a scroll bar's last action moves a position of value, page being the view's extent
// along the bar.
int scrollBarTarget(const finalcut::FScrollbar* bar, int value, int page);

class TGedScroller : public TLeftButtonOnly<finalcut::FWidget> {
 public:
  TGedScroller(finalcut::FWidget* parent, finalcut::FScrollbar* hBar, finalcut::FScrollbar* vBar);

  // Sets the scrollable extent in columns and lines.
  void setLimit(int columns, int lines);
  // Shows column x and line y at the top-left corner (kept inside the limit); redraws when it moved.
  void scrollTo(int x, int y);
  int deltaX() const { return deltaX_; }
  int deltaY() const { return deltaY_; }
  int limitX() const { return limitX_; }
  int limitY() const { return limitY_; }

  // A list to choose from: one line is marked (drawn as the current element). Up, Down,
  // PgUp, PgDn, Home and End (and their Ctrl forms) move the page as they do without a mark,
  // and the mark with it; where the page can move no further, the mark moves within it.
  // Enter or a click on a line chooses it (lineChosen). Off unless turned on.
  void setMarking(bool on);
  // The marked line (meaningful while marking is on).
  int markedLine() const { return mark_; }
  // Marks line index (kept within the lines) and scrolls it into view.
  void markLine(int index);

 protected:
  // True when line index exists.
  virtual bool hasLine(uint32_t index) = 0;
  // Line index (one that exists) as UTF-8 text.
  virtual std::string lineText(uint32_t index) = 0;
  // The exact number of lines, for End (may take a moment to find); the limit by default.
  virtual int lastLine() { return limitY_; }
  // A piece of work done between events; false when there is no more.
  virtual bool work() { return false; }
  // Has work() called between events until it says it is done.
  void startWork();

  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onWheel(finalcut::FWheelEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void adjustSize() override;
  void onTimer(finalcut::FTimerEvent* ev) override;
  // Called after the delta changed, before the redraw.
  virtual void scrolled() {}
  // The lines were numbered anew: the same line is shift lines further, of lines in all.
  // Sets the delta and the bars only (no scrolled(), no redraw).
  void renumber(int shift, int lines);
  // Called when the marked line is chosen by Enter or a click (marking on).
  virtual void lineChosen(uint32_t) {}
  int rows() const { return static_cast<int>(getHeight()); }
  int columns() const { return static_cast<int>(getWidth()); }

 private:
  // Runs lineChosen as the desktop runs a command (TGedDesktop::guard).
  void choose(uint32_t index);
  // Moves the delta within the limit and sets the bars; true when the delta changed.
  bool moveTo(int x, int y);
  void barChanged(finalcut::FScrollbar* bar, bool vertical);
  // The limit made exact for End; the line to show at the top then.
  int toLastLine();
  void updateBars();

  finalcut::FScrollbar* hBar_;
  finalcut::FScrollbar* vBar_;
  int deltaX_{0};
  int deltaY_{0};
  int limitX_{0};
  int limitY_{0};
  int workTimer_{0};  // the timer of work(), 0 when none runs
  bool marking_{false};
  int mark_{0};
};

}  // namespace stirpex::toolkit
