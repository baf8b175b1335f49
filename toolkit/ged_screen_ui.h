// The engine's screen seam filled in with the toolkit: error boxes, notices,
// status boxes, and the handler of numbered errors. gedInstallScreen() is
// called once at start.
#pragma once

#include <cstdint>
#include <string>

struct GedNode;

// Installs the screen, the fatal hook (gives the terminal back) and gedErrorHandler.
void gedInstallScreen();
// What the program does with a numbered error: the box text (empty for none),
// whether the program then ends with 255, and the result handed back.
struct GedErrorAction {
  std::string text;
  bool fatal;
  int16_t result;
};
// The action for a code, by the table of numbered errors.
GedErrorAction gedErrorActionFor(int16_t code);
// Shows the box for a numbered error and decides what follows (see the table in the .cpp).
int16_t gedErrorHandler(int16_t code, GedNode* node);
// Remembers the terminal's modes before the toolkit changes them.
void gedSaveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes).
void gedRestoreTerminal();
