/*
 * Turns menu choices, keys and commands into actions of the program, and manages help and the
 * switching of windows. Menu items hold only a command number and send it through dispatch;
 * commands that reach the application end in one switch, which calls the function for each. A
 * global pointer, set by the constructor and cleared by the destructor, lets menus and other code
 * find the application. The help functions share one loader and one flag that keeps help from
 * opening twice. A file given at the start is opened by a timer after the desktop first shows.
 */
#include "app/TGedApp.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "app/about_box.h"
#include "app/file_commands.h"
#include "app/find_person.h"
#include "app/help_window.h"
#include "app/summary_window.h"
#include "app/pedigree_window.h"
#include "app/window_list.h"
#include "core/cleanup.h"
#include "core/file_names.h"
#include "index/ged_file.h"
#include "trees/person_index.h"
#include "toolkit/TGedWindow.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"
#include "toolkit/message_box.h"
#include "view/ui_record_viewer.h"
#include "view/ui_record_window.h"

using namespace stirpex::core;
using namespace stirpex::grammar;
using namespace stirpex::toolkit;
using namespace stirpex::view;

namespace stirpex::app {

using finalcut::FKey;

namespace {

// Does not own the application; it is null before the constructor and after the destructor.
TGedApp* theApp = nullptr;

// Sends its command when the item is chosen.
void bindItem(finalcut::FMenuItem& item, FKey key, int command) {
  // None is passed for items without an accelerator of their own; several of them show a key as
  // part of their text instead.
  if (key != FKey::None) item.addAccelerator(key);
  item.addCallback("clicked", [command] {
    // The application is looked up at the click rather than captured, so an item clicked when
    // there is none does nothing.
    if (application()) application()->dispatch(command);
  });
}

}  // namespace

TGedApp* application() { return theApp; }

TGedApp::TGedApp(finalcut::FWidget* parent) : TGedDesktop{parent} {
  // Set before the menu and status line are built, so that code they reach can already call
  // application().
  theApp = this;
  buildMenu();
  makeStatusLine();
}

void TGedApp::endFatally() {
  core::cleanUpForFatalEnd();
  // _exit runs no destructors and no atexit handlers, which is why the clean-up has to be called
  // by hand first.
  _exit(255);
}

TGedApp::~TGedApp() {
  // Closes the file while application() still answers, since code that runs during the closing may
  // ask for it.
  closeFile();
  theApp = nullptr;
}

namespace {

// A submenu on which F1 shows the help of the chosen item (or of the menu), and
// Alt-X ends the program as the Exit item does.
class TGedMenu final : public TLeftButtonOnly<finalcut::FMenu> {
 public:
  TGedMenu(const char* text, finalcut::FMenuBar* bar, int helpCtx)
      : TLeftButtonOnly<finalcut::FMenu>{text, bar}, bar_{bar}, helpCtx_{helpCtx} {}
  void setItemCtx(const finalcut::FMenuItem* item, int ctx) { itemCtx_.push_back({item, ctx}); }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() == FKey::Meta_x) {
      ev->accept();
      // The menu is put away before the command goes out, so nothing the command shows has an open
      // menu over it.
      hide();
      bar_->resetMenu();
      if (application()) application()->dispatch(cmQuit);
      return;
    }
    if (ev->key() != FKey::F1) return finalcut::FMenu::onKeyPress(ev);
    ev->accept();
    int ctx = helpCtx_;
    // An item without an entry keeps the menu's own topic: F1 on Previous or Close, for example,
    // shows the one for the Window menu.
    for (const auto& [item, itemCtx] : itemCtx_)
      if (item == getSelectedItem()) ctx = itemCtx;
    hide();
    bar_->resetMenu();
    if (application()) application()->showHelp(ctx);
  }

 public:
  int helpCtx() const { return helpCtx_; }

 private:
  finalcut::FMenuBar* bar_;
  int helpCtx_;
  std::vector<std::pair<const finalcut::FMenuItem*, int>> itemCtx_;
};

// The menu bar, on which F1 shows the help of the menu whose title is selected.
class TGedMenuBar final : public TLeftButtonOnly<finalcut::FMenuBar> {
 public:
  using TLeftButtonOnly<finalcut::FMenuBar>::TLeftButtonOnly;

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() != FKey::F1) return finalcut::FMenuBar::onKeyPress(ev);
    ev->accept();
    // Read before resetMenu, which drops the selection.
    const finalcut::FMenuItem* title = getSelectedItem();
    auto* menu = title ? dynamic_cast<const TGedMenu*>(title->getMenu()) : nullptr;
    resetMenu();
    redraw();
    // With no title selected, the application's current context decides the topic.
    if (application()) application()->showHelp(menu ? menu->helpCtx() : application()->getHelpCtx());
  }
};

}  // namespace

// The menu bar. The toolkit's menus hold parts of themselves as members, so
// the whole tree is one object, destroyed children first.
struct TGedApp::Menu {
  using MenuItem = TLeftButtonOnly<finalcut::FMenuItem>;
  explicit Menu(finalcut::FWidget* parent) : bar{parent} {}
  // The order of the members matters: each menu takes the address of the bar and each item that of
  // its menu, so the parent must be declared above. It is also the order in which they appear on
  // screen.
  TGedMenuBar bar;
  TGedMenu file{"&File", &bar, hcFileMenu};
  MenuItem open{"&Open", &file};
  MenuItem find{"&Find Person", &file};
  MenuItem summary{"&Summary  Alt-S", &file};
  // Has no text; buildMenu makes it a separator.
  MenuItem line{&file};
  // FINAL CUT 0.8.0 would name Alt-X "Meta+X" and its name table is fixed, so the key text is part of the
  // item's own text; the key itself is the status line's in every context.
  MenuItem exit{"E&xit  Alt-X", &file};
  TGedMenu window{"&Window", &bar, hcWindowMenu};
  MenuItem next{"&Next", &window};
  MenuItem prev{"&Previous  Shift-F6", &window};
  MenuItem close{"&Close  Alt-F3", &window};
  MenuItem zoom{"&Zoom", &window};
  MenuItem windowLine{&window};
  MenuItem list{"Window &List  Alt-0", &window};
  TGedMenu help{"&Help", &bar, hcHelpMenu};
  MenuItem contents{"&Contents", &help};
  MenuItem about{"&About", &help};
};

void TGedApp::buildMenu() {
  menu_ = std::make_unique<Menu>(this);
  menu_->line.setSeparator();
  bindItem(menu_->open, FKey::F3, cmOpenGed);
  bindItem(menu_->find, FKey::F7, cmFindPerson);
  bindItem(menu_->summary, FKey::None, cmSummary);
  bindItem(menu_->exit, FKey::None, cmQuit);
  bindItem(menu_->next, FKey::F6, cmNext);
  bindItem(menu_->zoom, FKey::F5, cmZoom);
  bindItem(menu_->prev, FKey::None, cmPrev);
  bindItem(menu_->close, FKey::None, cmClose);
  menu_->windowLine.setSeparator();
  bindItem(menu_->list, FKey::None, cmWindowList);
  menu_->file.setItemCtx(&menu_->open, hcOpen);
  menu_->file.setItemCtx(&menu_->find, hcFindText);
  menu_->file.setItemCtx(&menu_->summary, hcSummary);
  menu_->file.setItemCtx(&menu_->exit, hcExit);
  // Given explicitly, because an item left out would show the Window menu's topic instead.
  menu_->window.setItemCtx(&menu_->next, hcNoContext);
  menu_->window.setItemCtx(&menu_->zoom, hcZoom);
  menu_->window.setItemCtx(&menu_->list, hcWindowList);
  bindItem(menu_->contents, FKey::None, cmHelpContents);
  bindItem(menu_->about, FKey::None, cmAbout);
  menu_->help.setItemCtx(&menu_->contents, hcHelpContents);
  menu_->help.setItemCtx(&menu_->about, hcAbout);
}

void TGedApp::onShow(finalcut::FShowEvent* ev) {
  TGedDesktop::onShow(ev);
  // The desktop can be shown more than once, but the About box and the start file belong to the
  // first time only.
  static bool started = false;
  if (started) return;
  // Set before the About box opens, so a show event that arrives while the box runs returns above.
  started = true;
  showAboutBox();
  // The command line's file is opened from the event loop, where F3 would open it.
  if (!startFile_.empty()) startTimer_ = addTimer(1);
}

void TGedApp::onTimer(finalcut::FTimerEvent* ev) {
  // Zero means no start is pending; every other timer belongs to the base class.
  if (!startTimer_ || ev->getTimerId() != startTimer_) return TGedDesktop::onTimer(ev);
  // Timers repeat until deleted. Left running, this one would start the open flow again while its
  // dialogs are still up.
  delTimer(startTimer_);
  startTimer_ = 0;
  dispatch(cmOpenGed);
}

void TGedApp::handleAppCommand(int command) {
  switch (command) {
    case cmOpenGed: openGed(); break;
    case cmTrees: runTreesCommand(); break;
    case cmSplitGed: {
      // From a record window, the split starts with the person at its top.
      auto* records = dynamic_cast<TRecordWindow*>(TGedWindow::active());
      // An empty string tells the split that no person is preselected; the cast also gives null
      // when no window is active.
      runSplitGedCommand(records ? records->topIndividual() : std::string());
      break;
    }
    case cmFindPerson: runFindPersonCommand(); break;
    case cmSummary: runSummaryCommand(); break;
    case cmPedigree: runPedigreeCommand(); break;
    // Only asks the event loop to end, so this returns and destructors still run, unlike in
    // endFatally.
    case cmQuit: finalcut::FApplication::exit(0); break;
    case cmClose: closeWindow(); break;
    case cmNext: nextWindow(1); break;
    case cmPrev: nextWindow(-1); break;
    case cmWindowList: runWindowList(); break;
    case cmZoom: zoomWindow(); break;
    case cmHelpContents: showHelpContents(); break;
    case cmAbout: showAboutBox(); break;
    case cmMenu: {
      // Sends the bar the event that its own accelerator key would cause, so the command opens the
      // menu by the same path. The event may live on the stack because sendEvent delivers it
      // before returning.
      finalcut::FAccelEvent accel{finalcut::Event::Accelerator, getFocusWidget()};
      finalcut::FApplication::sendEvent(&menu_->bar, &accel);
      break;
    }
    default: break;  // unanswered commands (cmJump with no record window) end here
  }
}

void TGedApp::openRecord(const std::string& xref) {
  if (!gedFile || xref.empty()) return;
  // Made at the first record and reused for later ones.
  if (!recordView) recordView = std::make_unique<RecordViewer>(*gedFile);
  // Callers pass the bare identifier, and the viewer is given the form with its delimiters: I12
  // becomes @I12@.
  recordView->openWindow(("@" + xref + "@").c_str());
}

bool TGedApp::commandEnabled(int command) const {
  switch (command) {
    case cmJump: {
      const TGedWindow* w = TGedWindow::active();
      // Whether a jump is possible is left to the active window; without one it is disabled.
      return w && w->answers(cmJump);
    }
    case cmTrees:
    case cmSummary:
    case cmSplitGed: return gedFile != nullptr;
    case cmPedigree: return gedFile != nullptr && showsPeople(TGedWindow::active());
    default: return true;
  }
}

void TGedApp::showHelp(int ctx) { runHelp([ctx](const HelpFile& file) { runHelpWindow(file, ctx); }); }

void TGedApp::showHelpContents() { runHelp([](const HelpFile& file) { runHelpContents(file); }); }

void TGedApp::runHelp(const std::function<void(const HelpFile&)>& show) {
  if (helpActive) return;  // F1 inside the help window opens nothing more
  // Stays set until show returns or the failure message is closed, so F1 pressed in either is
  // ignored.
  helpActive = true;
  // Loaded afresh for each call and destroyed at its end, so show must not keep a reference to it.
  HelpFile file;
  std::string path = dataPath("STIRPHLP.HLP");
  if (path.empty() || !loadHelp(path, &file))
    messageBox("Could not open help file", mfError | mfOKButton);
  else
    show(file);
  helpActive = false;
}

void TGedApp::closeWindow() {
  auto* w = dynamic_cast<finalcut::FDialog*>(getActiveWindow());
  // A modal dialog is left alone, because the code that started it is still waiting for its
  // result.
  if (w && !w->isModal()) w->close();
}

void TGedApp::zoomWindow() {
  auto* w = dynamic_cast<finalcut::FDialog*>(getActiveWindow());
  if (w && w->isResizeable()) {
    w->zoomWindow();
    w->redraw();
  }
}

void TGedApp::nextWindow(int step) {
  auto* list = getDialogList();
  if (!list || list->empty()) return;
  std::vector<finalcut::FDialog*> windows;
  // Hidden and modal dialogs are passed over, so the cycle holds just the windows a user can
  // switch between.
  for (auto* w : *list)
    if (auto* d = dynamic_cast<finalcut::FDialog*>(w); d && d->isShown() && !d->isModal()) windows.push_back(d);
  if (windows.size() < 2) return;
  // Stays at the first window when the active one is not in the list.
  size_t at = 0;
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i] == getActiveWindow()) at = i;
  const size_t n = windows.size();
  // Going back adds n - 1 instead of subtracting 1, which would wrap an unsigned index below zero.
  // With three windows, back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives (2 + 1) % 3 =
  // 0.
  finalcut::FDialog* next = windows[(at + (step > 0 ? 1 : n - 1)) % n];
  insertWindow(next);
}

}  // namespace stirpex::app
