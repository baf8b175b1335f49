// The engine's screen seam filled in with the toolkit: error boxes, notices,
// status boxes, and the handler of numbered errors. gedInstallScreen() is
// called once at start.
#pragma once

// Installs the screen, the fatal hook (gives the terminal back) and the handler of
// numbered errors (ged_screen_error_handler: their boxes on this screen).
void gedInstallScreen();
// Remembers the terminal's modes before the toolkit changes them.
void gedSaveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes).
void gedRestoreTerminal();
