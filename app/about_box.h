// The About box: put on the desktop at start as an ordinary window, and again
// by Help, About.
#pragma once

namespace stirpex::app {

// Shows the About box on the desktop, in front (the one already there, if any).
void showAboutBox();

}  // namespace stirpex::app
