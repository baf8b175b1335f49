// The two file commands that work on the open GEDCOM file, callable from any
// window (a record window answers cmTrees/cmSplitGed by calling them):
//   runTreesCommand()    makes the list of trees again and shows it;
//   runSplitGedCommand() asks for one tree in the "Create GEDCOM file" dialog
//                        and writes it to a new GEDCOM file.
// Both do nothing while no GEDCOM file is open. In a window showing the list
// of trees, a click or Enter on a line starts the split from that line's record.
// Before anything is written, reportMayBeWritten makes sure the list of trees may
// go where it is named.
#pragma once

#include <string>

#include "trees/requests.h"

namespace stirpex::app {

class VFileWindow;

// Makes the tree report of the open file again and shows it in a 75 by 14 window.
void runTreesCommand();
// Runs the "Create GEDCOM file" dialog, its cross-reference set to start and its choices to
// walk's, and splits the chosen tree.
void runSplitGedCommand(const std::string& start = "", const trees::WalkChoice& walk = {});
// Makes the window over a tree report a list to choose a tree's start from.
void makeTreeList(VFileWindow* window);
// Splits from the person xref (none: the dialog's own default) of the list of trees in window, on the file the list was made
// from: while another is open, after the user agreed to open that one instead. A list that
// this run did not write is refused.
void splitFromTreeList(VFileWindow* window, const std::string& xref);
// True when the list of trees of gedPath may be written to report (and the tree list
// beside it); else false after the message that says why, or the user's No to replacing it.
bool reportMayBeWritten(const std::string& gedPath, const std::string& report);

}  // namespace stirpex::app
