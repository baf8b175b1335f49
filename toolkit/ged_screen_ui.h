// The engine's screen seam filled in with the toolkit: error boxes, notices,
// status boxes, and the handler of numbered errors. gedInstallScreen() is
// called once at start.
#pragma once

// Installs the screen, the terminal restore of the fatal exit and of the ending signals,
// and the handler of numbered errors (ged_screen_error_handler: their boxes on this screen).
void gedInstallScreen();
// Installs the handler of the ending signals over the toolkit's (once the terminal is up):
// temporary files removed, the terminal given back, the end by the signal's default action.
void gedInstallSignalCleanup();
// Remembers the terminal's modes before the toolkit changes them.
void gedSaveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes); async-signal-safe.
void gedRestoreTerminal();
