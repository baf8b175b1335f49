// Entry point: the toolkit's application with the program's desktop on it.
// The command line is the program's own (app/command_line.h); none of it reaches
// the toolkit (FINAL CUT 0.8.0 would take -h, --help and its own long options from it).
#include <final/final.h>

#include <string>

#include "app/TGedApp.h"
#include "app/command_line.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/low_memory.h"
#include "core/reader.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/key_forms.h"

using namespace stirpex::core;
using namespace stirpex::toolkit;
using namespace stirpex::app;

int main(int argc, char** argv) {
  std::string startFile;
  if (int status = answerCommandLine(argc, argv, &startFile); status >= 0) return status;
  installMemoryHandler();
  sweepLeftTemps(".");  // what a killed run left here
  saveTerminal();
  char name[] = "stirpex";
  char* toolkitArgv[] = {name, nullptr};
  int toolkitArgc = 1;
  finalcut::FApplication toolkit{toolkitArgc, toolkitArgv};
  TGedApp app{&toolkit};
  finalcut::FWidget::setMainWidget(&app);
  if (!startFile.empty()) app.openAtStart(absolutePath(startFile));
  installScreen();
  app.show();
  readEveryHomeEndForm();     // the terminal description is read by now
  // FINAL CUT 0.8.0 puts its own signal handlers in while the first widget is shown.
  installTerminalCleanup();
  try {
    return toolkit.exec();
  } catch (const stirpex::core::Error& error) {  // one that no guard caught
    app.showError(error);
    app.endFatally();
  }
}
