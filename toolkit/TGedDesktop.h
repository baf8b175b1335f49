// The desktop: the widget below every window, with the status line on its
// bottom row, and the one dispatcher of commands. The application derives
// from it and answers what no window answers; the windows of both the record
// viewer and the application reach it through desktop().
//
// How to use it: derive, call makeStatusLine() once the menu bar is made,
// implement handleAppCommand and showHelp. dispatch(cm) sends a command: F1
// (cmHelp) opens help for the focused context; other commands wait while a
// modal dialog runs, then go to the focused TGedWindow's handleCommand and,
// when it does not answer, to handleAppCommand. A long job that the user stops
// (GedJobStopped) ends the command there. An error that unwinds out of a
// command (stirpex::core::Error) is shown there; the program goes on, or for
// a fatal error ends (endFatally). Work the user starts outside a command (a
// drawing that lays out a record, a click on a pointer, a line chosen in a
// list) runs through guard(), which does the same.
#pragma once

#include <final/final.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/errors.h"

namespace stirpex::toolkit {

class TGedWindow;
class TStatusLine;

class TGedDesktop : public finalcut::FWidget {
 public:
  // Registers the desktop as desktop() until it is destroyed.
  explicit TGedDesktop(finalcut::FWidget* parent);
  ~TGedDesktop() override;
  TGedDesktop(const TGedDesktop&) = delete;
  TGedDesktop& operator=(const TGedDesktop&) = delete;

  int helpCtx{0};  // the application's own help context

  // Sends a command: focused window first, then the application.
  void dispatch(int command);
  // Context of the focused view, else the application's own.
  int getHelpCtx() const;
  // Opens help at the topic of ctx.
  virtual void showHelp(int ctx) = 0;
  // False when command would do nothing where the user is now (the status line leaves it out).
  virtual bool commandEnabled(int command) const;
  // True while a modal dialog runs.
  bool modalRunning() const { return getModalDialogCounter() != 0; }
  // Brings window to the front again on the next turn of the event loop, if it still exists.
  void keepInFront(finalcut::FWidget* window) { pendingFront_ = window; }
  // Redraws the status line for the context now focused.
  void refreshStatus();
  // The window when it may be shown; otherwise destroys it and returns null.
  TGedWindow* validView(TGedWindow* window);
  // Shows "Not enough memory available to complete operation." as an error box.
  void outOfMemory();
  // Runs action as dispatch runs a command: an error that unwinds out of it is shown as by
  // showError, memory it cannot have and a stopped job end it there.
  void guard(const std::function<void()>& action);
  // Shows an error that ended what the user asked for, in a notice or an error box as its kind
  // says (none for an error without text); a fatal one then ends the program.
  void showError(const core::Error& error);
  // Ends the program after a fatal error has been shown: the clean-up, exit status 255.
  [[noreturn]] virtual void endFatally() = 0;

  // While it lives, the message boxes opened have the help context ctx (the topic of the dialog
  // whose values they refuse, shown again after them).
  class HelpFor {
   public:
    HelpFor(TGedDesktop* desk, int ctx);
    ~HelpFor();
    HelpFor(const HelpFor&) = delete;
    HelpFor& operator=(const HelpFor&) = delete;

   private:
    TGedDesktop* desk_;
  };

  // While it lives, a window of the toolkit's own (a message box) has the help context that
  // was focused when it was made, or the one a HelpFor gives.
  class BoxContext {
   public:
    explicit BoxContext(TGedDesktop* desk);
    ~BoxContext();
    BoxContext(const BoxContext&) = delete;
    BoxContext& operator=(const BoxContext&) = delete;

   private:
    TGedDesktop* desk_;
  };

 protected:
  // Makes the status line on the bottom row (after the menu bar, which is made first).
  void makeStatusLine();
  // Answers a command that the focused window left.
  virtual void handleAppCommand(int command) = 0;
  void onShow(finalcut::FShowEvent* ev) override;
  void draw() override;
  void adjustSize() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  std::unique_ptr<TStatusLine> statusLine_;
  std::vector<int> boxContexts_;  // of the message boxes open, the newest last
  std::vector<int> helpFor_;      // of the HelpFor scopes, the newest last
  finalcut::FWidget* pendingFront_{nullptr};  // compared with live windows only, never used when gone
  bool timerStarted_{false};
};

// The desktop: the parent of every window (null before it is made).
TGedDesktop* desktop();

}  // namespace stirpex::toolkit
