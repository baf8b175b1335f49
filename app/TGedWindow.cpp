/*
 * Gives the program's windows their shared behaviour on top of FDialog: help topics by focus,
 * modal runs that return a command, default and cancel keys, and a focus when shown. execModal
 * blocks in the toolkit's exec, which endModal ends by storing the command and calling done;
 * activity then goes back to the window that had it. The free functions convert zero-based
 * rectangles and ~-marked texts to the toolkit's forms.
 */
#include "app/TGedWindow.h"

#include "app/TGedApp.h"
#include "app/TStatusLine.h"
#include "app/commands.h"

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

TGedWindow::TGedWindow(const finalcut::FString& title, finalcut::FWidget* parent)
    : finalcut::FDialog{parent ? parent : gedDesktop()} {
  setText(title);
}

TGedWindow::~TGedWindow() = default;

void TGedWindow::setHelpCtx(const finalcut::FWidget* child, int ctx) { childCtx_[child] = ctx; }

int TGedWindow::currentHelpCtx() const {
  const finalcut::FWidget* w = finalcut::FWidget::getFocusWidget();
  while (w && w != this) {
    auto it = childCtx_.find(w);
    // The nearest widget with a topic wins, going outward from the focus; an entry of 0 counts as
    // none, so the walk goes on and may end at the window's own helpCtx.
    if (it != childCtx_.end() && it->second != 0) return it->second;
    w = w->getParentWidget();
  }
  return helpCtx;
}

bool TGedWindow::handleCommand(int) { return false; }

void TGedWindow::pressDefault() {
  if (defaultButton_ && defaultButton_->isEnabled()) defaultButton_->emitCallback("clicked");
}

int TGedWindow::execModal() {
  finalcut::FWidget* previous = finalcut::FWidget::getActiveWindow();
  // Preset, so a dialog closed by a way that bypasses endModal still returns cmCancel.
  result_ = cmCancel;
  setModal();
  ResultCode rc = exec();
  if (rc == ResultCode::Reject && result_ != cmCancel) result_ = cmCancel;
  unsetModal();
  // The toolkit may activate another window than the one that was in front.
  if (previous && previous != this && previous->isShown()) {
    finalcut::FWindow::setActiveWindow(static_cast<finalcut::FWindow*>(previous));
    previous->setFocus();
    if (auto* dialog = dynamic_cast<finalcut::FDialog*>(previous)) dialog->activateDialog();
  }
  if (gedApp()) gedApp()->refreshStatus();
  return result_;
}

void TGedWindow::endModal(int command) {
  result_ = command;
  done(command == cmCancel ? ResultCode::Reject : ResultCode::Accept);
}

TGedWindow* TGedWindow::active() {
  return dynamic_cast<TGedWindow*>(finalcut::FWidget::getActiveWindow());
}

void TGedWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  const FKey key = ev->key();
  if (gedHandleStatusKey(key)) {
    ev->accept();
    return;
  }
  if (key == FKey::Enter || key == FKey::Return) {
    ev->accept();
    pressDefault();
    return;
  }
  if (key == FKey::Escape || key == FKey::Escape_mintty) {
    // Escape is consumed in a window that is not modal too, but closes nothing there.
    ev->accept();
    if (isModal()) endModal(cmCancel);
    return;
  }
  finalcut::FDialog::onKeyPress(ev);
}

void TGedWindow::onShow(finalcut::FShowEvent* ev) {
  finalcut::FDialog::onShow(ev);
  takeFocus();

  if (gedApp()) gedApp()->refreshStatus();
}

bool TGedWindow::holdsFocus() const {
  for (const finalcut::FWidget* w = finalcut::FWidget::getFocusWidget(); w; w = w->getParentWidget())
    if (w == this) return true;
  return false;
}

void TGedWindow::takeFocus() {
  // A control focused before the window is shown, as makeActionDialog does, keeps the focus; the
  // first child gets it only when the window itself or something outside it has the focus.
  if (holdsFocus() && finalcut::FWidget::getFocusWidget() != this) return;
  if (!focusFirstChild()) setFocus();
}

void TGedWindow::draw() {
  finalcut::FDialog::draw();
  if (number <= 0 || number > 9 || getWidth() < 10) return;
  // The classic frame shows the window number near its top-right corner.
  setColor();
  // A window 40 columns wide gets its number in column 34.
  print() << FPoint{static_cast<int>(getWidth()) - 6, 1} << number;
}

void gedPlace(finalcut::FWidget* window, GedRect r, int extraRows) {
  // The toolkit counts cells from 1, and bx and by lie just outside the rectangle: {35, 2, 75, 23}
  // becomes position (36, 3) with 40 columns and 21 rows.
  window->setGeometry(FPoint{r.ax + 1, r.ay + 1},
                      FSize{static_cast<size_t>(r.bx - r.ax), static_cast<size_t>(r.by - r.ay + extraRows)});
}

void gedPlaceChild(finalcut::FWidget* child, GedRect r) {
  child->setGeometry(FPoint{r.ax, r.ay},
                     FSize{static_cast<size_t>(r.bx - r.ax), static_cast<size_t>(r.by - r.ay)});
}

void gedMoveTo(finalcut::FWidget* window, int x, int y) {
  window->setPos(FPoint{x + 1, y + 1});
}

int gedDesktopWidth() {
  finalcut::FWidget* desk = gedDesktop();
  return desk ? static_cast<int>(desk->getWidth()) : 80;
}

int gedDesktopHeight() {
  finalcut::FWidget* desk = gedDesktop();
  return desk ? static_cast<int>(desk->getHeight()) - 2 : 23;
}

finalcut::FWidget* gedDesktop() { return gedApp(); }

void gedInsertWindow(finalcut::FDialog* window) {
  window->show();
  window->activateDialog();
  window->raiseWindow();
  window->redraw();
  if (gedApp()) gedApp()->refreshStatus();
}

finalcut::FString gedLiteral(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // The toolkit reads a single & as a hot-key mark, so a literal one is doubled: "A&B" becomes
    // "A&&B".
    if (*p == '&') out += '&';
    out += *p;
  }
  return finalcut::FString{out};
}

finalcut::FString gedHotText(const char* text) {
  std::string out;
  bool open = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '~') {
      // Only the opening ~ turns into &, and the closing one is dropped: "Create List Of ~T~rees"
      // becomes "Create List Of &Trees".
      if (!open) out += '&';
      open = !open;
      continue;
    }
    if (*p == '&') out += '&';
    if (!open || out.back() == '&') out += *p;
    else out += *p;  // only the first character after the marker is the hot key
  }
  return finalcut::FString{out};
}
