#include "toolkit/TGedWindow.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "toolkit/TGedDesktop.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/commands.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/screen_text.h"

namespace stirpex::toolkit {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

// Counts the windows put in front by insertWindow: a modal dialog gives the front back
// only to the window it came from, and only while no other one was put in front since.
unsigned long windowsInserted = 0;

}  // namespace

TGedWindow::TGedWindow(const finalcut::FString& title, finalcut::FWidget* parent)
    : TLeftButtonOnly<finalcut::FDialog>{parent ? parent : desktop()} {
  setText(title);
}

TGedWindow::~TGedWindow() {
  // FINAL CUT 0.8.0: the dialog's destructor gives the focus back to the control the window
  // remembers, which a derived window has destroyed by then with its members; and it
  // activates the window that went inactive last (even once that is gone), or else some
  // other one than the active window. It is told the window that is to stay in front: the
  // one a modal run gave the front back to, unless another was put in front since, or the
  // front one of the others.
  forgetPlacement(this);
  setWindowFocusWidget(nullptr);
  const bool modalLast = modalPrevious_ && modalEndedAt_ == windowsInserted;
  finalcut::FWindow* back = windowAfter(this, modalLast ? modalPrevious_ : nullptr);
  setPreviousWindow(back);
  // It may switch once more after the window is gone: the desktop brings the front back then.
  if (back && desktop()) desktop()->keepInFront(back);
}

void TGedWindow::onClose(finalcut::FCloseEvent* ev) {
  finalcut::FDialog::onClose(ev);
  if (!ev->isAccepted() || isModal()) return;
  // The front one of the other windows takes over, with the keys and the status line; the
  // toolkit is told so too, as it switches windows itself when this one hides.
  finalcut::FWindow* back = windowAfter(this, nullptr);
  setPreviousWindow(back);
  if (back) restoreActive(back);
}

void TGedWindow::setHelpCtx(const finalcut::FWidget* child, int ctx) { childCtx_[child] = ctx; }

int TGedWindow::helpCtxOf(const finalcut::FWidget* child) const {
  auto it = childCtx_.find(child);
  return it == childCtx_.end() ? 0 : it->second;
}

int TGedWindow::currentHelpCtx() const {
  const finalcut::FWidget* w = finalcut::FWidget::getFocusWidget();
  while (w && w != this) {
    auto it = childCtx_.find(w);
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
  // FINAL CUT 0.8.0: a new dialog activates itself inside its constructor, so the window to come
  // back to is then the one active before it was made (a dialog under this one, say), else the
  // front window behind it.
  if (previous == this) previous = windowAfter(this, activeWhenMade);
  result_ = cmCancel;
  setModal();
  if (!centred_) centre(this);     // once: a dialog shown again after a refusal stays where it was
  centred_ = true;
  keepInside(this);     // on a short desktop its controls move together
  ResultCode rc = exec();
  if (rc == ResultCode::Reject && result_ != cmCancel) result_ = cmCancel;
  unsetModal();
  if (previous != this) restoreActive(previous);     // the toolkit may have activated another
  modalPrevious_ = previous != this ? previous : nullptr;
  modalEndedAt_ = windowsInserted;
  return result_;
}

void TGedWindow::fitRows(int wantedHeight) {
  const int have = static_cast<int>(getHeight());
  if (!rowsDropped_ && (!isModal() || have >= wantedHeight)) return;
  // The toolkit moves a control that does not fit up onto the last row: each starts again
  // from the row it was placed on.
  std::vector<std::pair<finalcut::FWidget*, int>> rows;
  for (auto* object : getChildren()) {
    auto* child = dynamic_cast<finalcut::FWidget*>(object);
    if (!child || child->isWindowWidget()) continue;
    auto it = placedRows_.find(child);
    rows.push_back({child, it != placedRows_.end() ? it->second : child->getY()});
  }
  rowsDropped_ = have < wantedHeight;
  // Rows of the inside that no control covers (1-based, as the controls' positions).
  const int inside = std::max(wantedHeight - getTopPadding() - getBottomPadding(), 0);
  // What covers each row: nothing, a button's shadow, or a control.
  enum Cover : char { kFree, kShadow, kControl };
  std::vector<Cover> cover(static_cast<size_t>(inside) + 1, kFree);
  for (auto& [child, y] : rows) {
    const int h = static_cast<int>(child->getHeight());
    const int shadow = static_cast<int>(child->getShadow().getHeight());
    for (int row = std::max(y, 1); row < y + h + shadow && row <= inside; ++row)
      cover[static_cast<size_t>(row)] = std::max(cover[static_cast<size_t>(row)], row < y + h ? kControl : kShadow);
  }
  // One row at a time from the longest run of empty rows (the upper one of equals); shadows
  // go only when no empty row is left.
  std::vector<bool> dropped(cover.size(), false);
  auto longestRun = [&](Cover allowed) {
    int best = 0, bestLength = 0;
    for (int row = 1; row <= inside;) {
      int end = row;
      while (end <= inside && cover[static_cast<size_t>(end)] <= allowed && !dropped[static_cast<size_t>(end)]) ++end;
      if (end - row > bestLength) best = row, bestLength = end - row;
      row = end + 1;
    }
    return best;
  };
  for (int n = rowsDropped_ ? wantedHeight - have : 0; n > 0; --n) {
    int row = longestRun(kFree);
    if (row == 0) row = longestRun(kShadow);
    if (row == 0) break;  // every row holds a control: the bottom ones are cut
    dropped[static_cast<size_t>(row)] = true;
  }
  for (auto& [child, y] : rows) {
    const auto end = dropped.begin() + std::clamp<long>(y, 0, static_cast<long>(dropped.size()));
    child->setY(y - static_cast<int>(std::count(dropped.begin(), end, true)), false);
  }
  redraw();
}

void TGedWindow::endModal(int command) {
  result_ = command;
  if (command != cmCancel)
    for (const HistoryLine& h : histories_) addHistory(h.id, lineEditText(h.line));
  done(command == cmCancel ? ResultCode::Reject : ResultCode::Accept);
}

bool TGedWindow::openHistory(const finalcut::FWidget* line) {
  for (const HistoryLine& h : histories_) {
    if (h.line != line) continue;
    runHistoryList(h.line, h.id);
    return true;
  }
  return false;
}

TGedWindow* TGedWindow::active() {
  return dynamic_cast<TGedWindow*>(finalcut::FWidget::getActiveWindow());
}

void TGedWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  const FKey key = ev->key();
  if (handleStatusKey(key)) {
    ev->accept();
    return;
  }
  if (key == FKey::Down && openHistory(finalcut::FWidget::getFocusWidget())) {
    ev->accept();
    return;
  }
  // FINAL CUT 0.8.0 has no default button: Enter is routed to it here.
  if (key == FKey::Enter || key == FKey::Return) {
    ev->accept();
    pressDefault();
    return;
  }
  if (key == FKey::Escape || key == FKey::Escape_mintty) {
    ev->accept();
    if (isModal()) endModal(cmCancel);
    return;
  }
  finalcut::FDialog::onKeyPress(ev);
}

void TGedWindow::onShow(finalcut::FShowEvent* ev) {
  finalcut::FDialog::onShow(ev);
  fitShadow(this);
  // FINAL CUT 0.8.0: a new dialog holds the focus itself; its first control takes it.
  if (showFocus_)
    focusOn(std::exchange(showFocus_, nullptr));
  else
    takeFocus();
  if (desktop()) desktop()->refreshStatus();
}

void TGedWindow::focusControl(finalcut::FWidget* control) {
  // FINAL CUT 0.8.0 leaves a window that is shown again blank inside when one of its controls
  // took the focus while it was hidden.
  if (isShown())
    focusOn(control);
  else
    showFocus_ = control;
}

bool TGedWindow::holdsFocus() const { return holdsFocusIn(this); }

bool holdsFocusIn(const finalcut::FWidget* window) {
  for (const finalcut::FWidget* w = finalcut::FWidget::getFocusWidget(); w; w = w->getParentWidget())
    if (w == window) return true;
  return false;
}

void TGedWindow::takeFocus() {
  if (!holdsFocus() || finalcut::FWidget::getFocusWidget() == this)
    if (!focusFirstChild()) setFocus();
  finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
}

void TGedScrollBar::onMouseDown(finalcut::FMouseEvent* ev) {
  finalcut::FScrollbar::onMouseDown(ev);
  keysToContent();
}

void TGedScrollBar::onMouseUp(finalcut::FMouseEvent* ev) {
  finalcut::FScrollbar::onMouseUp(ev);
  keysToContent();
}

void TGedScrollBar::keysToContent() {
  // FINAL CUT 0.8.0 gives the focus to the window itself when one of its bars is clicked, and
  // the keys then reach neither the bar nor the scroller.
  TGedWindow* window = windowOf(this);
  finalcut::FWidget* focus = finalcut::FWidget::getFocusWidget();
  if (window && (focus == window || focus == this)) window->takeFocus();
}

finalcut::FScrollbar* TGedWindow::standardScrollBar(finalcut::Orientation orientation) {
  auto& bar = orientation == finalcut::Orientation::Vertical ? vBar_ : hBar_;
  bar = std::make_unique<TGedScrollBar>(orientation, this);
  bar->ignorePadding();
  bar->setMinimum(0);
  placeBars();
  return bar.get();
}

finalcut::FRect TGedWindow::interior() const {
  return finalcut::FRect{FPoint{1, 1}, FSize{getWidth() - 2, getHeight() - 3}};
}

void TGedWindow::placeBars() {
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  if (vBar_ && h > 4) vBar_->setGeometry(FPoint{w, 3}, FSize{1, static_cast<size_t>(h - 3)});
  if (hBar_ && w > 4) hBar_->setGeometry(FPoint{2, h}, FSize{static_cast<size_t>(w - 3), 1});
}

void TGedWindow::onChildFocusIn(finalcut::FFocusEvent* ev) {
  finalcut::FDialog::onChildFocusIn(ev);
  // FINAL CUT 0.8.0 hands a batch of keys read together to the widget that had the focus when
  // the batch arrived: the keys after the one that moved the focus go to the new focus.
  finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
}

void TGedWindow::adjustSize() {
  finalcut::FDialog::adjustSize();
  fitZoomed();
  fitShadow(this);
  fitTitle();
  placeBars();
}

bool TGedWindow::zoomWindow() {
  const bool done = finalcut::FDialog::zoomWindow();
  fitZoomed();
  adjustSize();
  return done;
}

void TGedWindow::fitZoomed() {
  // FINAL CUT 0.8.0 zooms a window over the whole terminal but the menu bar, the status
  // line too: a zoomed window covers the desktop. Set without adjusting, as the toolkit
  // sets a zoomed window's size again whenever it adjusts it.
  if (!isZoomed()) return;
  const FPoint pos{1, 1};
  const FSize size{static_cast<size_t>(desktopColumns()), static_cast<size_t>(desktopRows())};
  if (getPos() != pos || getSize() != size) setGeometry(pos, size, false);
}

void TGedWindow::setText(const finalcut::FString& title) {
  title_ = title;
  fitTitle();
}

void TGedWindow::fitTitle() {
  // The toolkit's title bar: a menu button of three columns on the left, a zoom
  // button of three on the right when the window can be resized, the text between.
  constexpr int kBarButton = 3;
  const int room = static_cast<int>(getWidth()) - kBarButton - (isResizeable() ? kBarButton : 0);
  // The classic frame shows numbers 1 to 9 near the top-right corner.
  finalcut::FString tail;
  if (number >= 1 && number <= 9) tail = finalcut::FString{" " + std::to_string(number) + " "};
  const int titleRoom = room - static_cast<int>(tail.getLength());
  if (tail.isEmpty() || titleRoom < 1) {
    finalcut::FDialog::setText(title_);
    return;
  }
  finalcut::FString shown = title_;
  if (static_cast<int>(finalcut::getColumnWidth(shown)) > titleRoom)
    shown = finalcut::getColumnSubString(shown, 1, static_cast<size_t>(titleRoom));
  // Centred in the room left of the number; the whole text fills the bar, so the toolkit places it as given.
  const int free = titleRoom - static_cast<int>(finalcut::getColumnWidth(shown));
  const finalcut::FString left(static_cast<size_t>(free / 2), L' ');
  const finalcut::FString right(static_cast<size_t>(free - free / 2), L' ');
  finalcut::FDialog::setText(left + shown + right + tail);
}

void TGedWindow::draw() {
  fitTitle();  // the width or the number may have changed since the title was set
  finalcut::FDialog::draw();
}

namespace {

// Windows whose shadow was taken away because they stood on the desktop's last row, each
// with whether the shadow it had was transparent (a window gets its own kind back).
std::unordered_map<const finalcut::FWidget*, bool>& shadowless() {
  static std::unordered_map<const finalcut::FWidget*, bool> windows;
  return windows;
}

// Windows made smaller, or moved, because the desktop was smaller than their place: the size
// and place they had, and those they were given.
struct Shrunk {
  FSize wanted;
  FSize given;
  FPoint wantedPos;
  FPoint givenPos;
};
std::unordered_map<const finalcut::FWidget*, Shrunk>& shrunkWindows() {
  static std::unordered_map<const finalcut::FWidget*, Shrunk> windows;
  return windows;
}

}  // namespace

void placeWindow(finalcut::FWidget* window, GedRect r, int extraRows) {
  shrunkWindows().erase(window);  // placed anew: no earlier size to come back to
  window->setGeometry(FPoint{r.ax + 1, r.ay + 1},
                      FSize{static_cast<size_t>(r.bx - r.ax), static_cast<size_t>(r.by - r.ay + extraRows)});
  keepInside(window);
}

void placeChild(finalcut::FWidget* child, GedRect r) {
  if (auto* window = dynamic_cast<TGedWindow*>(child->getParentWidget())) window->notePlacedRow(child, r.ay);
  child->setGeometry(FPoint{r.ax, r.ay},
                     FSize{static_cast<size_t>(r.bx - r.ax), static_cast<size_t>(r.by - r.ay)});
}

void moveWindowTo(finalcut::FWidget* window, int x, int y) {
  window->setPos(FPoint{x + 1, y + 1});
  keepInside(window);
}

void centre(finalcut::FWidget* window) {
  const int x = 1 + std::max(0, (desktopColumns() - static_cast<int>(window->getWidth())) / 2);
  const int y = 1 + std::max(0, (desktopRows() - static_cast<int>(window->getHeight())) / 2);
  window->setPos(FPoint{x, y});
  keepInside(window);
}

GedRect scaled(GedRect r) {
  const int w = desktopColumns();
  const int h = desktopRows();
  if (w > GED_CLASSIC_WIDTH) {
    r.ax = r.ax * w / GED_CLASSIC_WIDTH;
    r.bx = r.bx * w / GED_CLASSIC_WIDTH;
  }
  if (h > GED_CLASSIC_HEIGHT) {
    r.ay = r.ay * h / GED_CLASSIC_HEIGHT;
    r.by = r.by * h / GED_CLASSIC_HEIGHT;
  }
  return r;
}

void keepInside(finalcut::FWidget* window) {
  const int deskW = desktopColumns();
  const int deskH = desktopRows();
  if (deskW < 1 || deskH < 1) return;
  auto* asWindow = dynamic_cast<finalcut::FWindow*>(window);
  if (asWindow && asWindow->isZoomed()) return;  // a zoomed window covers the desktop (TGedWindow::fitZoomed)
  // A window made smaller or moved for a smaller desktop, and left so, grows back and returns
  // to its place as far as there is room.
  FSize size = window->getSize();
  FPoint pos = window->getPos();
  auto& shrunk = shrunkWindows();
  if (auto it = shrunk.find(window); it != shrunk.end()) {
    if (it->second.given == size) size = it->second.wanted;
    if (it->second.givenPos == pos) pos = it->second.wantedPos;
    shrunk.erase(it);
  }
  const FSize fitted{std::min(size.getWidth(), static_cast<size_t>(deskW)),
                     std::min(size.getHeight(), static_cast<size_t>(deskH))};
  if (fitted != window->getSize()) window->setSize(fitted);
  if (auto* dialog = dynamic_cast<TGedWindow*>(window)) dialog->fitRows(static_cast<int>(size.getHeight()));
  const FPoint inside{std::clamp(pos.getX(), 1, deskW - static_cast<int>(window->getWidth()) + 1),
                      std::clamp(pos.getY(), 1, deskH - static_cast<int>(window->getHeight()) + 1)};
  if (inside != window->getPos()) window->setPos(inside);
  if (fitted != size || inside != pos) shrunk[window] = Shrunk{size, fitted, pos, inside};
  fitShadow(window);
}

void fitShadow(finalcut::FWidget* window) {
  // FINAL CUT 0.8.0 draws a window's shadow over whatever lies below it, the status line
  // too, and draws the row below a window whatever shadow size it is given: a window on
  // the desktop's last row casts no shadow.
  auto* asWindow = dynamic_cast<finalcut::FWindow*>(window);
  if (!asWindow) return;
  // A shadow given back is of the kind taken away: setShadow alone gives a window the
  // toolkit's block-character shadow, where the windows have a transparent one.
  const bool onLastRow = window->getY() + static_cast<int>(window->getHeight()) - 1 >= desktopRows();
  auto& taken = shadowless();
  if (onLastRow && (asWindow->hasShadow() || asWindow->hasTransparentShadow())) {
    taken[window] = asWindow->hasTransparentShadow();
    asWindow->unsetTransparentShadow();
    asWindow->unsetShadow();
    asWindow->redraw();
  } else if (auto it = taken.find(window); !onLastRow && it != taken.end()) {
    if (it->second)
      asWindow->setTransparentShadow();
    else
      asWindow->setShadow();
    taken.erase(it);
    // FINAL CUT 0.8.0 leaves the border and last row of a window whose shadow is set again
    // undrawn until its area is made anew, which a change of its size does.
    const FSize size = window->getSize();
    window->setSize(FSize{size.getWidth() + 1, size.getHeight()}, false);
    window->setSize(size, false);
    asWindow->redraw();
  }
}

void forgetPlacement(const finalcut::FWidget* window) {
  shrunkWindows().erase(window);
  shadowless().erase(window);
}

void keepAllInside() {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return;
  // Windows gone since they were placed are forgotten (windows of the toolkit's own among them).
  auto gone = [&](const finalcut::FWidget* w) { return std::find(list->begin(), list->end(), w) == list->end(); };
  std::erase_if(shrunkWindows(), [&](const auto& entry) { return gone(entry.first); });
  std::erase_if(shadowless(), [&](const auto& entry) { return gone(entry.first); });
  for (auto* window : *list)
    if (auto* dialog = dynamic_cast<finalcut::FDialog*>(window)) keepInside(dialog);
}

int desktopColumns() {
  finalcut::FWidget* desk = desktop();
  return desk ? static_cast<int>(desk->getDesktopWidth()) : GED_CLASSIC_WIDTH;
}

int desktopRows() {
  finalcut::FWidget* desk = desktop();
  return desk ? static_cast<int>(desk->getDesktopHeight()) - 2 : GED_CLASSIC_HEIGHT;
}

void insertWindow(finalcut::FDialog* window) {
  ++windowsInserted;
  if (desktop()) desktop()->keepInFront(nullptr);        // a new front window replaces any pending one
  window->show();
  window->activateDialog();
  window->raiseWindow();
  window->redraw();
  finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
  if (desktop()) desktop()->refreshStatus();
}

finalcut::FString literalText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '&') out += '&';
    out += *p;
  }
  return screenText(out);
}

int hotTextWidth(const char* text) {
  int n = 0;
  for (const char* p = text; *p; ++p)
    if (*p != '~') ++n;
  return n;
}

finalcut::FString hotText(const char* text) {
  // The toolkit's "&" marks the one character after it, so of a longer "~...~" run only the
  // first character is the hot key.
  std::string out;
  bool open = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '~') {
      if (!open) out += '&';
      open = !open;
      continue;
    }
    if (*p == '&') out += '&';
    out += *p;
  }
  return screenText(out);
}

TGedWindow* windowOf(finalcut::FWidget* widget) {
  for (finalcut::FWidget* w = widget; w; w = w->getParentWidget())
    if (auto* window = dynamic_cast<TGedWindow*>(w)) return window;
  return nullptr;
}

void restoreActive(finalcut::FWidget* previous) {
  // FINAL CUT 0.8.0: closing a modal dialog may activate another window than the one on top; the
  // toolkit may switch once more after this, and the desktop repeats it then.
  if (desktop()) desktop()->keepInFront(previous);
  auto* dialog = dynamic_cast<finalcut::FDialog*>(previous);
  if (dialog && dialog->isShown()) {
    dialog->raiseWindow();
    finalcut::FWindow::setActiveWindow(dialog);
    dialog->activateDialog();
    // An active dialog is not activated again, and the focus may still be on the window that
    // went (or nowhere): it goes back to the control the dialog had, else to its first one.
    finalcut::FWidget* focus = finalcut::FWidget::getFocusWidget();
    if (!holdsFocusIn(dialog) || (focus && !focus->isShown())) {
      finalcut::FWidget* control = dialog->getWindowFocusWidget();
      if (control && control != dialog && control->isShown() && control->isEnabled())
        control->setFocus();
      else if (!dialog->focusFirstChild())
        dialog->setFocus();
    }
    dialog->redraw();
    finalcut::FApplication::setKeyboardWidget(finalcut::FWidget::getFocusWidget());
  }
  if (desktop()) desktop()->refreshStatus();
}

finalcut::FWindow* windowAfter(const finalcut::FWidget* going, finalcut::FWidget* preferred) {
  auto* list = finalcut::FVTerm::getWindowList();
  // Only a window still in the list is looked at: preferred may be gone.
  if (preferred && preferred != going && list && std::find(list->begin(), list->end(), preferred) != list->end()) {
    auto* dialog = dynamic_cast<finalcut::FDialog*>(preferred);
    if (dialog && dialog->isShown()) return dialog;
  }
  return frontDialog(going);
}

finalcut::FDialog* frontDialog(const finalcut::FWidget* except) {
  auto* list = finalcut::FVTerm::getWindowList();
  if (!list) return nullptr;
  // The list runs from the bottom window to the top one.
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    auto* dialog = dynamic_cast<finalcut::FDialog*>(*it);
    if (dialog && dialog != except && dialog->isShown() && !dialog->isModal()) return dialog;
  }
  return nullptr;
}

void focusOn(finalcut::FWidget* widget) {
  widget->setFocus();
  // FINAL CUT 0.8.0 hands a batch of keys to the widget that had the focus when the batch
  // arrived; the rest of it belongs to the new focus.
  finalcut::FApplication::setKeyboardWidget(widget);
}

}  // namespace stirpex::toolkit
