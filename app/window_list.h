// The Window menu's list of the open windows (Window, Window List, or Alt-0):
// one row per window, the front one first; Enter or a double click brings the
// chosen one to the front, Esc leaves the windows as they were.
#pragma once

#include <string>
#include <vector>

namespace finalcut {
class FDialog;
}

namespace stirpex::app {

// The windows a user can bring to the front, the front one first.
std::vector<finalcut::FDialog*> openWindows();
// The row a window has in the list: its number, when it shows one, and its title.
std::string windowListRow(finalcut::FDialog* window);
// Runs the list modally and brings the window chosen to the front.
void runWindowList();

}  // namespace stirpex::app
