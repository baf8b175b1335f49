// app/ is the program: the application on the desktop with its menu, the open
// flow with the Action and Create GEDCOM file dialogs, the file viewer, help and
// the About box, and main. It may use every folder below it: view/, toolkit/,
// grammar/, trees/, index/ and core/.
//
// The application: the desktop with the menu bar, the commands no window
// answers, the F1 help flow and the open flow. It owns the GEDCOM file opened
// last and the record viewer while that file is viewed.
//
// How to use it: application() is the one application object, and desktop()
// (toolkit/TGedDesktop.h) the same object as the windows see it. Send a command
// with dispatch(cm): the focused TGedWindow's handleCommand sees it first, then
// the application. Commands are ignored while a modal dialog runs (F1
// excepted). helpCtx is the application's own context (set to 30 once a file
// is viewed or its trees listed).
#pragma once

#include <final/final.h>

#include <functional>
#include <memory>
#include <string>

#include "app/dialog_records.h"
#include "toolkit/TGedDesktop.h"

namespace stirpex::index {
class GedFile;
}

namespace stirpex::trees {
class PersonIndex;
}

namespace stirpex::view {
class RecordViewer;
}

namespace stirpex::app {

struct HelpFile;

class TGedApp final : public toolkit::TGedDesktop {
 public:
  explicit TGedApp(finalcut::FWidget* parent);
  ~TGedApp() override;

  std::unique_ptr<index::GedFile> gedFile;   // the GEDCOM file opened last
  std::unique_ptr<view::RecordViewer> recordView;  // the record viewer while a file is viewed
  std::string gedFileName;                   // full path of the chosen GEDCOM file
  ActionData actionData{};                   // the Action dialog's values, kept for the whole run
  bool helpActive{false};                    // true while the help window is opened or shown

  // Opens the help window at the topic of ctx (nothing while help is open).
  void showHelp(int ctx) override;
  // The clean-up of a fatal end, then the end with exit status 255.
  [[noreturn]] void endFatally() override;
  // Opens the list of every help topic, from which each can be read.
  void showHelpContents();
  // Alt-R only in a record window; Alt-T and Alt-G only while a GEDCOM file is open.
  bool commandEnabled(int command) const override;
  // Runs the open flow: close what is open, choose a file and an action, act.
  void openGed();
  // Runs the open flow on path, as if it had been chosen, once the desktop is first shown.
  void openAtStart(const std::string& path) { startFile_ = path; }
  // Closes the record view and the GEDCOM file, if any.
  void closeFile();
  // Opens the GEDCOM file at path in place of the one open now; false (the open one stays)
  // when it cannot be opened, after its message.
  bool openDocument(const std::string& path);
  // Opens a record window at the record of xref, starting the record viewer when none runs.
  void openRecord(const std::string& xref);
  // Find Person's list of the individuals of the open file whose names contain text, made by
  // a scan of the file for each search (so that opening, listing and viewing a file never wait
  // for it, and the first answer waits for no list of everyone), or the last search's list
  // when text holds its text (it lists more than text finds); null without an open file.
  std::shared_ptr<const trees::PersonIndex> findPeople(const std::string& text);

 protected:
  void onShow(finalcut::FShowEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;
  void handleAppCommand(int command) override;

 private:
  void buildMenu();
  // Opens the GEDCOM file at path beside the one open now; null after the message when it fails.
  std::unique_ptr<index::GedFile> openBeside(const std::string& path);
  // Opens the GEDCOM file at path as openBeside does, but without building its index.
  std::unique_ptr<index::GedFile> openUnindexed(const std::string& path);
  // Views the file at path in place of the one open now: its first record window shows while
  // its index is built beside that file, which stays with its windows if the build is stopped.
  void viewFile(const std::string& path);
  // Closes the file open now and puts file, opened from path, in its place.
  void adoptFile(const std::string& path, std::unique_ptr<index::GedFile> file);
  // Loads the help file and shows it as show does (its message when there is none).
  void runHelp(const std::function<void(const HelpFile&)>& show);
  // Brings the next window (step 1) or the one before (-1) to the front, in the order they were made.
  void nextWindow(int step);
  void zoomWindow();
  void closeWindow();

  struct Menu;
  std::unique_ptr<Menu> menu_;
  std::shared_ptr<const trees::PersonIndex> lastFound_;  // the list of the last search, if any
  std::string lastFolded_;                               // its text, folded
  std::string startFile_;  // the file of the command line until its open flow runs
  int startTimer_{0};      // starts that open flow in the event loop
};

// The one application object (null before it is made).
TGedApp* application();

}  // namespace stirpex::app
