#include "toolkit/TGedDesktop.h"

#include <algorithm>
#include <new>

#include "core/cleanup.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/commands.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/message_box.h"

using namespace stirpex::core;

namespace stirpex::toolkit {

using finalcut::FPoint;
using finalcut::FSize;

namespace {

TGedDesktop* theDesktop = nullptr;

// How often the desktop looks for a window to bring back to the front, in milliseconds.
constexpr int kFrontTimerMs = 50;

}  // namespace

TGedDesktop* desktop() { return theDesktop; }

TGedDesktop::TGedDesktop(finalcut::FWidget* parent) : finalcut::FWidget{parent} { theDesktop = this; }

TGedDesktop::~TGedDesktop() {
  if (theDesktop == this) theDesktop = nullptr;
}

void TGedDesktop::makeStatusLine() {
  statusLine_ = std::make_unique<TStatusLine>(this);
  statusLine_->ignorePadding();
  adjustSize();
}

void TGedDesktop::adjustSize() {
  finalcut::FWidget::adjustSize();
  setGeometry(FPoint{1, 1}, FSize{getDesktopWidth(), getDesktopHeight()}, false);
  if (!statusLine_) return;
  statusLine_->setGeometry(FPoint{1, static_cast<int>(getHeight())}, FSize{getWidth(), 1}, false);
  keepAllInside();     // a smaller terminal: the windows come back inside
}

void TGedDesktop::onShow(finalcut::FShowEvent* ev) {
  finalcut::FWidget::onShow(ev);
  if (timerStarted_) return;
  timerStarted_ = true;
  addTimer(kFrontTimerMs);
}

void TGedDesktop::draw() {
  setColor(getColorTheme()->term_fg, getColorTheme()->term_bg);
  clearArea(L'\u2592');
}

// FINAL CUT 0.8.0: closing a modal dialog may activate another window than the one that
// was on top, even after the program gave the front back; the window asked for by
// keepInFront is brought forward once more when the toolkit is done.
void TGedDesktop::onTimer(finalcut::FTimerEvent*) {
  if (!pendingFront_ || modalRunning()) return;
  finalcut::FWidget* wanted = pendingFront_;
  pendingFront_ = nullptr;
  auto* list = getDialogList();
  if (!list || std::find(list->begin(), list->end(), wanted) == list->end()) return;
  auto* dialog = dynamic_cast<finalcut::FDialog*>(wanted);
  if (!dialog || !dialog->isShown() || getActiveWindow() == dialog) return;
  insertWindow(dialog);
}

void TGedDesktop::onKeyPress(finalcut::FKeyEvent* ev) {
  if (handleStatusKey(ev->key()))
    ev->accept();
  else
    finalcut::FWidget::onKeyPress(ev);
}

int TGedDesktop::getHelpCtx() const {
  if (TGedWindow* w = TGedWindow::active()) {
    int ctx = w->currentHelpCtx();
    if (ctx != 0) return ctx;
  } else if (!boxContexts_.empty() && getActiveWindow()) {
    return boxContexts_.back();
  }
  return helpCtx;
}

TGedDesktop::HelpFor::HelpFor(TGedDesktop* desk, int ctx) : desk_{desk} {
  if (desk_) desk_->helpFor_.push_back(ctx);
}

TGedDesktop::HelpFor::~HelpFor() {
  if (desk_) desk_->helpFor_.pop_back();
}

TGedDesktop::BoxContext::BoxContext(TGedDesktop* desk) : desk_{desk} {
  if (desk_) desk_->boxContexts_.push_back(desk_->helpFor_.empty() ? desk_->getHelpCtx() : desk_->helpFor_.back());
}

TGedDesktop::BoxContext::~BoxContext() {
  if (desk_) desk_->boxContexts_.pop_back();
}

bool TGedDesktop::commandEnabled(int) const { return true; }

void TGedDesktop::refreshStatus() {
  if (statusLine_) statusLine_->update();
}

void TGedDesktop::dispatch(int command) {
  if (command == cmHelp) {
    showHelp(getHelpCtx());
    return;
  }
  // FINAL CUT 0.8.0: menu accelerators fire while a modal dialog is open; commands wait
  // until it is closed, as in a classic modal loop.
  if (modalRunning()) return;
  guard([this, command] {
    TGedWindow* w = TGedWindow::active();
    if (!w || !w->handleCommand(command)) handleAppCommand(command);
  });
  refreshStatus();
}

TGedWindow* TGedDesktop::validView(TGedWindow* window) {
  if (!window) {
    outOfMemory();
    return nullptr;
  }
  if (window->valid()) return window;
  delete window;
  return nullptr;
}

void TGedDesktop::guard(const std::function<void()>& action) {
  try {
    action();
  } catch (const core::Error& error) {
    showError(error);
  } catch (const std::bad_alloc&) {
    // A window or dialog that could not be made: what was asked for is dropped.
    outOfMemory();
  } catch (const GedJobStopped&) {
    // The user stopped a long job: it has unwound, its temporary files are gone and earlier
    // outputs are as they were; the program goes on.
    redraw();
  }
}

void TGedDesktop::showError(const core::Error& error) {
  core::showError(programReporter(), error);
  if (error.fatal()) endFatally();
}

void TGedDesktop::outOfMemory() {
  messageBox("Not enough memory available to complete operation.", mfError | mfOKButton);
}

}  // namespace stirpex::toolkit
