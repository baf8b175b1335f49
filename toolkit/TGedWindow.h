// toolkit/ adapts FINAL CUT for every window of the program: the window base
// (here), the desktop and its command dispatch, the line scroller and file line
// store, message and status boxes, dialog controls, the status line, commands
// and help contexts, the data-file finder and the engine's screen bridge. It
// uses core/ only; the record windows (view/) and the application (app/)
// stand on it, and it knows neither.
//
// Base of every window and dialog of the program.
//
// How to use it:
//  - Derive from TGedWindow; make it with `new` on desktop() (or let the
//    constructor's default parent do that) and show it with insertWindow().
//  - helpCtx is the window's own help context; setHelpCtx(child, ctx) gives a
//    control its own. The status line and F1 follow currentHelpCtx(): the
//    focused control's context, else the window's, else the application's.
//  - Commands (cmJump, cmTrees, cmSplitGed, ...) go to the focused window's
//    handleCommand first; return true when it answered the command.
//  - Modal use: execModal() runs the window modally and returns cmOK or
//    cmCancel; a button calls endModal(cmOK). setDefaultButton makes Enter press
//    that button wherever the focus is. The previously active window comes
//    back afterwards.
//  - placeWindow/placeChild turn the classic corner rectangles into toolkit
//    geometry. FINAL CUT 0.8.0: a window's title bar takes a row above the
//    frame, so a control's classic row y lands on row y + 1 of the window; a
//    window whose controls then reach its bottom frame is given extra rows by
//    its maker. Buttons and input lines draw a one-cell shadow, which the
//    program's input lines turn off (unsetShadow).
#pragma once

#include <final/final.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/TGedDesktop.h"
#include "toolkit/left_button.h"

namespace stirpex::toolkit {

// A window's or child's rectangle by its classic corners (right and bottom exclusive).
struct GedRect {
  int ax, ay, bx, by;
};

// The window that was active when a window began to be made: a base of its own, so that it is
// noted before the toolkit's dialog activates itself.
struct TActiveWhenMade {
  finalcut::FWidget* activeWhenMade{finalcut::FWidget::getActiveWindow()};
};

class TGedWindow : private TActiveWhenMade, public TLeftButtonOnly<finalcut::FDialog> {
 public:
  // A window titled title on the desktop (parent null means the desktop).
  explicit TGedWindow(const finalcut::FString& title, finalcut::FWidget* parent = nullptr);
  ~TGedWindow() override;

  int helpCtx{0};  // the window's own help context
  int number{0};   // window number shown in the title bar; 0 shows none (as do numbers above 9)

  // Sets the title; the title bar shows it cut where it would reach the window number.
  void setText(const finalcut::FString& title) override;
  // The title as given, uncut.
  const finalcut::FString& title() const { return title_; }

  // Gives a control of this window its own help context.
  void setHelpCtx(const finalcut::FWidget* child, int ctx);
  // The context a control was given (0 for none).
  int helpCtxOf(const finalcut::FWidget* child) const;
  // Context of the focused control, else the window's own (0 when neither has one).
  virtual int currentHelpCtx() const;
  // False when the window cannot be shown (its parts could not be made or read).
  virtual bool valid() const { return true; }
  // Answers a command sent while this window has the focus; true when handled.
  virtual bool handleCommand(int command);
  // True when handleCommand answers command itself.
  virtual bool answers(int) const { return false; }

  // Enter presses this button unless the focused control takes the key itself.
  void setDefaultButton(finalcut::FButton* button) { defaultButton_ = button; }
  // Presses the default button, if there is one.
  void pressDefault();
  // Runs the window modally; cmOK, cmCancel or the command given to endModal.
  int execModal();
  // Ends a modal run with that result.
  void endModal(int command);

  // A scroll bar on the window's frame (right side or bottom), kept there when the window resizes.
  finalcut::FScrollbar* standardScrollBar(finalcut::Orientation orientation);
  // The window's inside, below the title bar and within the frame, relative to the client area.
  finalcut::FRect interior() const;

  // A modal dialog made for more rows than it has: the rows that no control uses go, so that
  // every control keeps its own row; all of them come back when it has its rows again.
  void fitRows(int wantedHeight);
  // Notes the row a control was placed on (placeChild), which fitRows starts from.
  void notePlacedRow(const finalcut::FWidget* child, int row) { placedRows_[child] = row; }

  // True when the focused widget is this window or inside it.
  bool holdsFocus() const;
  // Moves the focus into this window: its first control, else the window itself.
  void takeFocus();
  // Puts the focus on a control of this window, at once or, while the window is hidden, when
  // it is shown again.
  void focusControl(finalcut::FWidget* control);

  // Gives an input line of this window the history list id (see makeHistory).
  void addHistoryLine(finalcut::FLineEdit* line, int id) { histories_.push_back({line, id}); }
  // Opens the history list of line, if it has one; true when it has.
  bool openHistory(const finalcut::FWidget* line);

  // The focused window when it is a TGedWindow, else null.
  static TGedWindow* active();

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onShow(finalcut::FShowEvent* ev) override;
  void draw() override;
  void adjustSize() override;
  void onChildFocusIn(finalcut::FFocusEvent* ev) override;
  // A window closed by the user gives the front to the front one of the others.
  void onClose(finalcut::FCloseEvent* ev) override;
  // Zooms to the desktop, or back to the size it had.
  bool zoomWindow() override;

 private:
  void placeBars();
  // A zoomed window covers the desktop, not the status line.
  void fitZoomed();
  // Gives the toolkit the title bar text: the title, and the number at the bar's right end.
  void fitTitle();
  finalcut::FString title_;
  std::unique_ptr<TGedScrollBar> vBar_;
  std::unique_ptr<TGedScrollBar> hBar_;
  std::unordered_map<const finalcut::FWidget*, int> childCtx_;
  struct HistoryLine {
    finalcut::FLineEdit* line;
    int id;
  };
  std::vector<HistoryLine> histories_;
  finalcut::FButton* defaultButton_{nullptr};
  finalcut::FWidget* showFocus_{nullptr};  // the control to focus when the window is shown
  std::unordered_map<const finalcut::FWidget*, int> placedRows_;  // the controls' rows as placed
  bool rowsDropped_{false};
  bool centred_{false};  // a modal run centred the window once
  int result_{0};
  finalcut::FWidget* modalPrevious_{nullptr};  // the window to give the front back to after a modal run
  unsigned long modalEndedAt_{0};             // windows put in front when that run ended
};

// Brings back the window that was in front before a modal dialog (FINAL CUT 0.8.0 may
// activate another one when the dialog closes).
void restoreActive(finalcut::FWidget* previous);
// The front window by stacking order among the shown, non-modal windows but except, or null.
finalcut::FDialog* frontDialog(const finalcut::FWidget* except = nullptr);
// The window to bring back when going goes: preferred while it exists and is shown, else the
// front one of the others (null when there is none).
finalcut::FWindow* windowAfter(const finalcut::FWidget* going, finalcut::FWidget* preferred);
// True when the focused widget is window or inside it.
bool holdsFocusIn(const finalcut::FWidget* window);
// Moves the focus to widget, and the keys still waiting to be handled with it.
void focusOn(finalcut::FWidget* widget);
// The TGedWindow that holds widget, or null.
TGedWindow* windowOf(finalcut::FWidget* widget);

// Places a window on the desktop by its classic desktop corners; extraRows adds rows at the bottom.
// The window is kept inside the desktop.
void placeWindow(finalcut::FWidget* window, GedRect r, int extraRows = 0);
// Places a control inside a window by its classic corners relative to the window.
void placeChild(finalcut::FWidget* child, GedRect r);
// Moves a window to desktop column x, row y (classic coordinates), keeping it inside the desktop.
void moveWindowTo(finalcut::FWidget* window, int x, int y);
// Moves a window to the middle of the desktop.
void centre(finalcut::FWidget* window);
// Width and height of the classic desktop that the classic rectangles are made for.
constexpr int GED_CLASSIC_WIDTH = 80;
constexpr int GED_CLASSIC_HEIGHT = 23;
// A classic rectangle on a desktop larger than the classic one: scaled to it, never below the
// classic size, so new windows use the room.
GedRect scaled(GedRect r);
// Moves the window, and shrinks it where it is larger than the desktop, so that it lies inside it.
void keepInside(finalcut::FWidget* window);
// A window on the desktop's last row casts no shadow below it (over the status line).
void fitShadow(finalcut::FWidget* window);
// Forgets what the placement noted of a window that goes.
void forgetPlacement(const finalcut::FWidget* window);
// Keeps every window inside the desktop (the terminal was resized).
void keepAllInside();
// Width and height of the desktop between the menu bar and the status line.
int desktopColumns();
int desktopRows();

// Text shown as given by a label or button: '&' would mark a hot key, so it is doubled.
finalcut::FString literalText(const char* text);
// A classic "~X~" hot-key text in the toolkit's "&X" form.
finalcut::FString hotText(const char* text);
// Columns of a classic "~X~" hot-key text as shown: without its ~ markers.
int hotTextWidth(const char* text);

// Shows a window made on the desktop and puts it in front with the focus.
void insertWindow(finalcut::FDialog* window);

}  // namespace stirpex::toolkit
