#include "app/TGedApp.h"

void TGedApp::openGed() {}
void TGedApp::closeFile() {}
