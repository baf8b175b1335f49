// The About box, put on the desktop once at start as an ordinary window.
#pragma once

// Builds the About box and shows it on the desktop.
void showAboutBox();
