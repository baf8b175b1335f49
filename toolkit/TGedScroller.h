// A scrolling view over text lines that are drawn on demand (no off-screen
// copy): the classic scroller with a delta (the top-left position shown), a
// limit (the scrollable extent) and the window's two scroll bars.
//
// How to use it: derive, implement lineCount() and lineText(i) (the line as
// UTF-8), call setLimit(columns, lines) once the extent is known. draw() shows
// each visible line from column deltaX() on, cut to the view's width and
// padded with blanks; rows past the last line stay blank. Keys (arrows,
// PgUp/PgDn, Home/End, Ctrl-PgUp/PgDn) and the wheel scroll; override
// onKeyPress for more keys and call this one for the rest.
//
// FINAL CUT 0.8.0's FScrollView keeps an off-screen copy of its whole extent
// (48 bytes a cell), which long files cannot afford: hence this widget.
#pragma once

#include <final/final.h>

#include <cstdint>
#include <string>

#include "toolkit/left_button.h"

// Lines one turn of the mouse wheel scrolls.
constexpr int GED_WHEEL_LINES = 3;

// Where a scroll bar's last action moves a position of value, page being the view's extent
// along the bar.
int gedScrollBarTarget(const finalcut::FScrollbar* bar, int value, int page);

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

  // A list to choose from: one line is marked (drawn as the current element); Up, Down,
  // PgUp, PgDn, Ctrl-PgUp and Ctrl-PgDn move the mark, and Enter or a click on a line
  // chooses it (lineChosen). Off unless turned on.
  void setMarking(bool on);
  // The marked line (meaningful while marking is on).
  int markedLine() const { return mark_; }
  // Marks line index (kept within the lines) and scrolls it into view.
  void markLine(int index);

 protected:
  // Number of lines there are to show.
  virtual uint32_t lineCount() = 0;
  // Line index (below lineCount()) as UTF-8 text.
  virtual std::string lineText(uint32_t index) = 0;

  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onWheel(finalcut::FWheelEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void adjustSize() override;
  // Called after the delta changed, before the redraw.
  virtual void scrolled() {}
  // Called when the marked line is chosen by Enter or a click (marking on).
  virtual void lineChosen(uint32_t) {}
  int rows() const { return static_cast<int>(getHeight()); }
  int columns() const { return static_cast<int>(getWidth()); }

 private:
  // Moves the delta within the limit and sets the bars; true when the delta changed.
  bool moveTo(int x, int y);
  void barChanged(finalcut::FScrollbar* bar, bool vertical);
  void updateBars();

  finalcut::FScrollbar* hBar_;
  finalcut::FScrollbar* vBar_;
  int deltaX_{0};
  int deltaY_{0};
  int limitX_{0};
  int limitY_{0};
  bool marking_{false};
  int mark_{0};
};
