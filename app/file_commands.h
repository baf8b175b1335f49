// The two file commands that work on the open GEDCOM file, callable from any
// window (a record window answers cmTrees/cmSplitGed by calling them):
//   runTreesCommand()    makes the list of trees again and shows it;
//   runSplitGedCommand() asks for one tree in the "Create GEDCOM file" dialog
//                        and writes it to a new GEDCOM file.
// Both do nothing while no GEDCOM file is open. Before anything is written,
// reportMayBeWritten makes sure the list of trees may go where it is named.
#pragma once

#include <string>

// Makes the tree report of the open file again and shows it in a 75 by 14 window.
void runTreesCommand();
// Runs the "Create GEDCOM file" dialog and splits the chosen tree.
void runSplitGedCommand();
// True when the list of trees of gedPath may be written to report (and the tree list
// beside it); else false after the message that says why, or the user's No to replacing it.
bool reportMayBeWritten(const std::string& gedPath, const std::string& report);