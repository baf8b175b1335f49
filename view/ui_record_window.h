// Record windows: scrolling windows over all lines of the open GEDCOM file,
// each opened at a record's first line. The record holding the top line of a
// window being drawn is the one the Record View shows; a click on a line
// holding a cross-reference, or Alt-R, opens another window at that record.
#pragma once

#include <final/final.h>

#include <memory>
#include <string>
#include <vector>

#include "core/charset.h"
#include "toolkit/TFileScroller.h"
#include "toolkit/TGedWindow.h"

namespace stirpex::view {

class RecordViewer;

// The window's interior: the file's lines from the scroll position on.
class TRecordScroller final : public toolkit::TFileScroller {
 public:
  // Reads the layout of the viewer's file and finds the record of xref (null or empty: the
  // file's first line).
  TRecordScroller(RecordViewer& viewer, finalcut::FWidget* parent, finalcut::FScrollbar* hbar,
                  finalcut::FScrollbar* vbar, const char* xref);
  ~TRecordScroller() override;
  TRecordScroller(const TRecordScroller&) = delete;
  TRecordScroller& operator=(const TRecordScroller&) = delete;

  // The record was found and the file's lines were read.
  bool valid() const { return valid_; }
  // Line at which the requested record begins.
  uint32_t topLine() const { return topLine_; }
  // Asks for a cross-reference in the jump dialog and opens a window at it.
  void jump();
  // The first line of the record the Record View shows: while the window stands where it
  // opened, the record it opened at; else the record holding the top line (the first record
  // in view when that line is in none, as the file's header is); "" when no record is in view.
  std::string topRecordLine();
  // Lays the record in view out in the Record View, if it is not shown there already.
  void showInRecordView() { renderTrigger(); }
  // The window is closing: it no longer acts on its viewer.
  void leaveViewer() { viewer_ = nullptr; }

 protected:
  std::string lineText(uint32_t index) override;
  // The lines, then the Record View of the record at the top.
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  // Shows the warnings of the last rendering, which came in the middle of a drawing.
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  // Renders the record topRecordLine names, if it changed.
  void renderTrigger();
  // The level-0 line with an xref that begins the record holding line index, or "".
  std::string recordLineHolding(uint32_t index);
  // The first level-0 line with an xref among the visible lines, or "".
  std::string firstRecordLineInView();

  RecordViewer* viewer_;                   // null once the window is closing
  core::GedCharset charset_;               // the set the file's lines are shown in
  std::vector<std::string> heldWarnings_;  // raised while rendering, shown once drawn
  int warningTimer_{0};
  std::string jumpBuffer_;
  bool valid_{true};
  std::string fileName_;
  uint32_t topLine_{0};
  int openedDelta_{-1};  // the top line where the window opened, once known (-1: not yet)
};

class TRecordWindow final : public toolkit::TGedWindow {
 public:
  // A window of the viewer on the classic rectangle with the title and number, at the record
  // of xref (or the file's start).
  TRecordWindow(RecordViewer& viewer, toolkit::GedRect bounds, const std::string& title, int number, const char* xref);
  ~TRecordWindow() override;
  // False when the record was not found or the file could not be read.
  bool valid() const { return valid_; }
  TRecordScroller* scroller() { return scroller_.get(); }
  // cmJump is answered here while the window has the focus; cmTrees and cmSplitGed go on
  // to the application, which runs them on the open file.
  bool handleCommand(int command) override;
  bool answers(int command) const override;
  // The xref key of the individual whose record is at the top of the window, or "".
  std::string topIndividual();
  // Closes the window at once (the viewer closing).
  void closeNow();

 protected:
  void onClose(finalcut::FCloseEvent* ev) override;
  void adjustSize() override;

 private:
  void placeInterior();
  // Takes the window out of the viewer's count and list, once.
  void retire();
  RecordViewer* viewer_;  // null once retired
  bool valid_{true};
  std::unique_ptr<toolkit::TGedScrollBar> vbar_;
  std::unique_ptr<toolkit::TGedScrollBar> hbar_;
  std::unique_ptr<TRecordScroller> scroller_;
};

// The xref of a record's first line: from after its first "@" to the next (whole, however
// long: Ancestry's xrefs agree in their first nine characters and more).
std::string recordLineXref(const std::string& line);

}  // namespace stirpex::view
