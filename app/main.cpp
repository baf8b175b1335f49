// Entry point: the toolkit's application with the program's desktop on it.
// The command line is ignored and none of it reaches the toolkit (FINAL CUT
// 0.8.0 would take -h, --help and its own long options from it).
#include <final/final.h>

#include "app/TGedApp.h"
#include "core/low_memory.h"
#include "core/reader.h"
#include "toolkit/ged_screen_ui.h"

int main() {
  ged_install_memory_handler();
  gedSaveTerminal();
  char name[] = "stirpex";
  char* argv[] = {name, nullptr};
  int argc = 1;
  finalcut::FApplication toolkit{argc, argv};
  TGedApp app{&toolkit};
  finalcut::FWidget::setMainWidget(&app);
  gedInstallScreen();
  app.show();
  // FINAL CUT 0.8.0 puts its own signal handlers in while the first widget is shown.
  gedInstallSignalCleanup();
  return toolkit.exec();
}
