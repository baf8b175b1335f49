// The application: the desktop widget with the menu bar and the status line,
// the command dispatcher, the F1 help flow and the open flow.
//
// How to use it: gedApp() is the one application object. Send a command with
// gedApp()->dispatch(cm): the focused TGedWindow's handleCommand sees it first,
// then the application. Commands are ignored while a modal dialog runs (F1
// excepted). helpCtx is the application's own context (set to 30 once a file
// is viewed or its trees listed).
#pragma once

#include <final/final.h>

#include <memory>
#include <string>

class GedFile;
class RecordViewer;
class TGedWindow;
class TStatusLine;

class TGedApp : public finalcut::FWidget {
 public:
  explicit TGedApp(finalcut::FWidget* parent);
  ~TGedApp() override;
  TGedApp(const TGedApp&) = delete;
  TGedApp& operator=(const TGedApp&) = delete;

  GedFile* gedFile{nullptr};           // the GEDCOM file opened last
  RecordViewer* recordView{nullptr};   // the record viewer while a file is viewed
  std::string gedFileName;             // full path of the chosen GEDCOM file
  int helpCtx{0};                      // the application's own help context
  bool helpActive{false};              // true while the help window is opened or shown

  // Sends a command: focused window first, then the application.
  void dispatch(int command);
  // Context of the focused view, else the application's own.
  int getHelpCtx() const;
  // The window when it may be shown; otherwise destroys it and returns null.
  TGedWindow* validView(TGedWindow* window);
  // Opens the help window at the topic of ctx (nothing while help is open).
  void showHelp(int ctx);
  // Shows "Not enough memory available to complete operation." as an error box.
  void outOfMemory();
  // Runs the open flow: close what is open, choose a file and an action, act.
  void openGed();
  // Closes the record view and the GEDCOM file, if any.
  void closeFile();
  // True while a modal dialog runs.
  bool modalRunning() const { return getModalDialogCounter() != 0; }
  // Brings window to the front again on the next turn of the event loop, if it still exists.
  void keepInFront(finalcut::FWidget* window) { pendingFront_ = window; }
  // Redraws the status line for the context now focused.
  void refreshStatus();

 protected:
  void onShow(finalcut::FShowEvent* ev) override;
  void draw() override;
  void adjustSize() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  void buildMenu();
  void handleAppCommand(int command);
  void nextWindow();
  void zoomWindow();
  void closeWindow();

  struct Menu;
  std::unique_ptr<Menu> menu_;
  finalcut::FMenuBar* menuBar_{nullptr};
  TStatusLine* statusLine_{nullptr};
  finalcut::FWidget* pendingFront_{nullptr};  // compared with live windows only, never used when gone
};

// The one application object (null before it is made).
TGedApp* gedApp();
