// The engine's screen seam filled in with the toolkit: error boxes, notices,
// status boxes, and the handler of numbered errors. gedInstallScreen() is
// called once at start.
#pragma once

// Installs the screen, the terminal restore of the fatal exit and of the ending signals,
// whose handler it installs over the toolkit's, and the handler of numbered errors
// (ged_screen_error_handler: their boxes on this screen).
void gedInstallScreen();
// Remembers the terminal's modes before the toolkit changes them.
void gedSaveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes); async-signal-safe.
void gedRestoreTerminal();
