// The engine's screen seam filled in with the toolkit: error boxes, notices,
// status boxes, and the terminal's restore. gedInstallScreen() is called once
// at start.
#pragma once

// Installs the screen, and the terminal restore of the fatal end and of the ending signals.
void gedInstallScreen();
// Installs the handler of the ending signals over the toolkit's (once the terminal is up):
// temporary files removed, the terminal given back, the end by the signal's default action.
void gedInstallSignalCleanup();
// Remembers the terminal's modes before the toolkit changes them.
void gedSaveTerminal();
// Gives the terminal back (normal screen, cursor, keyboard and mouse modes); async-signal-safe.
void gedRestoreTerminal();
