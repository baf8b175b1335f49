#include "app/TGedApp.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "app/TGedWindow.h"
#include "app/TStatusLine.h"
#include "app/about_box.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/ged_screen_ui.h"
#include "app/help_window.h"
#include "app/message_box.h"
#include "core/file_names.h"
#include "view/grammar_actions.h"
#include "view/ui_record_viewer.h"

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

TGedApp* theApp = nullptr;

// The toolkit hands every mouse report to a private member of the
// application object. Naming it in an explicit instantiation (where access is
// not checked) lets the program's mouse filter sit in front of it.
using MouseHandler = void (finalcut::FApplication::*)(const finalcut::FMouseData&);
MouseHandler toolkitMouseHandler();
template <MouseHandler M>
struct MouseHandlerAccess {
  friend MouseHandler toolkitMouseHandler() { return M; }
};
template struct MouseHandlerAccess<&finalcut::FApplication::mouseEvent>;

// True for reports the program drops: any right or middle button activity.
bool droppedClick(const finalcut::FMouseData& md) {
  return md.isRightButtonPressed() || md.isRightButtonReleased() || md.isMiddleButtonPressed() ||
         md.isMiddleButtonReleased();
}

void installMouseFilter() {
  finalcut::FMouseControl::getInstance().setEventCommand(
      finalcut::FMouseCommand{[](const finalcut::FMouseData& md) {
        if (droppedClick(md)) return;
        if (auto* fapp = finalcut::FApplication::getApplicationObject()) (fapp->*toolkitMouseHandler())(md);
      }});
}

// Sends its command when the item is chosen.
void bindItem(finalcut::FMenuItem& item, FKey key, int command) {
  if (key != FKey::None) item.addAccelerator(key);
  item.addCallback("clicked", [command] {
    if (gedApp()) gedApp()->dispatch(command);
  });
}

}  // namespace

TGedApp* gedApp() { return theApp; }

TGedApp::TGedApp(finalcut::FWidget* parent) : finalcut::FWidget{parent} {
  theApp = this;
  windowCount = 0;
  buildMenu();
  statusLine_ = new TStatusLine{this};
  statusLine_->ignorePadding();
  adjustSize();
}

void TGedApp::adjustSize() {
  finalcut::FWidget::adjustSize();
  setGeometry(FPoint{1, 1}, FSize{getDesktopWidth(), getDesktopHeight()}, false);
  if (!statusLine_) return;
  statusLine_->setGeometry(FPoint{1, static_cast<int>(getHeight())}, FSize{getWidth(), 1}, false);
}

TGedApp::~TGedApp() {
  closeFile();
  theApp = nullptr;
}

namespace {

// A submenu on which F1 shows the help of the chosen item (or of the menu), and
// Alt-X ends the program as the Exit item does.
class TGedMenu : public finalcut::FMenu {
 public:
  TGedMenu(const char* text, finalcut::FMenuBar* bar, int helpCtx)
      : finalcut::FMenu{text, bar}, bar_{bar}, helpCtx_{helpCtx} {}
  void setItemCtx(const finalcut::FMenuItem* item, int ctx) { itemCtx_.push_back({item, ctx}); }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Meta_x) {
      ev->accept();
      hide();
      bar_->resetMenu();
      if (gedApp()) gedApp()->dispatch(cmQuit);
      return;
    }
    if (ev->key() != FKey::F1) return finalcut::FMenu::onKeyPress(ev);
    ev->accept();
    int ctx = helpCtx_;
    for (const auto& [item, itemCtx] : itemCtx_)
      if (item == getSelectedItem()) ctx = itemCtx;
    hide();
    bar_->resetMenu();
    if (gedApp()) gedApp()->showHelp(ctx);
  }

 private:
  finalcut::FMenuBar* bar_;
  int helpCtx_;
  std::vector<std::pair<const finalcut::FMenuItem*, int>> itemCtx_;
};

}  // namespace

// The menu bar. The toolkit's menus hold parts of themselves as members, so
// the whole tree is one object, destroyed children first.
struct TGedApp::Menu {
  explicit Menu(finalcut::FWidget* parent) : bar{parent} {}
  finalcut::FMenuBar bar;
  TGedMenu file{"&File", &bar, hcFileMenu};
  finalcut::FMenuItem open{"&Open", &file};
  finalcut::FMenuItem line{&file};
  // The toolkit would name Alt-X "Meta+X" and its name table is fixed, so the key text is part of the
  // item's own text; the key itself is the status line's in every context.
  finalcut::FMenuItem exit{"E&xit  Alt-X", &file};
  TGedMenu window{"&Window", &bar, hcWindowMenu};
  finalcut::FMenuItem next{"&Next", &window};
  finalcut::FMenuItem zoom{"&Zoom", &window};
};

void TGedApp::buildMenu() {
  menu_ = std::make_unique<Menu>(this);
  menuBar_ = &menu_->bar;
  menu_->line.setSeparator();
  bindItem(menu_->open, FKey::F3, cmOpenGed);
  bindItem(menu_->exit, FKey::None, cmQuit);
  bindItem(menu_->next, FKey::F6, cmNext);
  bindItem(menu_->zoom, FKey::F5, cmZoom);
  menu_->file.setItemCtx(&menu_->open, hcOpen);
  menu_->file.setItemCtx(&menu_->exit, hcExit);
  menu_->window.setItemCtx(&menu_->next, hcNoContext);
  menu_->window.setItemCtx(&menu_->zoom, hcZoom);
}

void TGedApp::onShow(finalcut::FShowEvent* ev) {
  finalcut::FWidget::onShow(ev);
  static bool started = false;
  if (started) return;
  started = true;
  installMouseFilter();
  addTimer(50);
  showAboutBox();
  grammar_register_actions();
}

void TGedApp::draw() {
  setColor(getColorTheme()->term_fg, getColorTheme()->term_bg);
  clearArea(L'\u2592');
}

void TGedApp::onTimer(finalcut::FTimerEvent*) {
  if (!pendingFront_ || modalRunning()) return;
  finalcut::FWidget* wanted = pendingFront_;
  pendingFront_ = nullptr;
  auto* list = getDialogList();
  if (!list || std::find(list->begin(), list->end(), wanted) == list->end()) return;
  auto* dialog = dynamic_cast<finalcut::FDialog*>(wanted);
  if (!dialog || !dialog->isShown() || getActiveWindow() == dialog) return;
  gedInsertWindow(dialog);
}

void TGedApp::onKeyPress(finalcut::FKeyEvent* ev) {
  if (gedHandleStatusKey(ev->key()))
    ev->accept();
  else
    finalcut::FWidget::onKeyPress(ev);
}

int TGedApp::getHelpCtx() const {
  if (TGedWindow* w = TGedWindow::active()) {
    int ctx = w->currentHelpCtx();
    if (ctx != 0) return ctx;
  }
  return helpCtx;
}

void TGedApp::refreshStatus() {
  if (statusLine_) statusLine_->update();
}

void TGedApp::dispatch(int command) {
  if (command == cmHelp) {
    showHelp(getHelpCtx());
    return;
  }
  // Commands wait while a modal dialog runs, as in a classic modal loop.
  if (getModalDialogCounter() != 0) return;
  try {
    TGedWindow* w = TGedWindow::active();
    if (!w || !w->handleCommand(command)) handleAppCommand(command);
  } catch (const std::bad_alloc&) {
    // A window or dialog that could not be made: the command is dropped.
    outOfMemory();
  }
  refreshStatus();
}

void TGedApp::handleAppCommand(int command) {
  switch (command) {
    case cmOpenGed: openGed(); break;
    case cmTrees: runTreesCommand(); break;
    case cmSplitGed: runSplitGedCommand(); break;
    case cmQuit: finalcut::FApplication::exit(0); break;
    case cmClose: closeWindow(); break;
    case cmNext: nextWindow(); break;
    case cmZoom: zoomWindow(); break;
    case cmMenu: {
      finalcut::FAccelEvent accel{finalcut::Event::Accelerator, getFocusWidget()};
      finalcut::FApplication::sendEvent(menuBar_, &accel);
      break;
    }
    default: break;  // unanswered commands (cmJump with no record window) end here
  }
}

void TGedApp::showHelp(int ctx) {
  if (helpActive) return;  // F1 inside the help window opens nothing more
  helpActive = true;
  HelpFile file;
  std::string path = ged_data_path("STIRPHLP.HLP");
  if (path.empty() || !help_load(path, &file))
    messageBox("Could not open help file", mfError | mfOKButton);
  else
    runHelpWindow(file, ctx);
  helpActive = false;
}

TGedWindow* TGedApp::validView(TGedWindow* window) {
  if (!window) {
    outOfMemory();
    return nullptr;
  }
  if (window->valid()) return window;
  delete window;
  return nullptr;
}

void TGedApp::outOfMemory() {
  messageBox("Not enough memory available to complete operation.", mfError | mfOKButton);
}

void TGedApp::closeWindow() {
  auto* w = dynamic_cast<finalcut::FDialog*>(getActiveWindow());
  if (w && !w->isModal()) w->close();
}

void TGedApp::zoomWindow() {
  auto* w = dynamic_cast<finalcut::FDialog*>(getActiveWindow());
  if (w && w->isResizeable()) {
    w->zoomWindow();
    w->redraw();
  }
}

void TGedApp::nextWindow() {
  auto* list = getDialogList();
  if (!list || list->empty()) return;
  std::vector<finalcut::FDialog*> windows;
  for (auto* w : *list)
    if (auto* d = dynamic_cast<finalcut::FDialog*>(w); d && d->isShown() && !d->isModal()) windows.push_back(d);
  if (windows.size() < 2) return;
  size_t at = 0;
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i] == getActiveWindow()) at = i;
  finalcut::FDialog* next = windows[(at + 1) % windows.size()];
  gedInsertWindow(next);
}
