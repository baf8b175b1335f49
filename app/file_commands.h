// The two file commands that work on the open GEDCOM file, callable from any
// window (a record window answers cmTrees/cmSplitGed by calling them):
//   runTreesCommand()    makes the list of trees again and shows it;
//   runSplitGedCommand() asks for one tree in the "Create GEDCOM file" dialog
//                        and writes it to a new GEDCOM file.
// Both do nothing while no GEDCOM file is open.
#pragma once

// Makes the tree report of the open file again and shows it in a 75 by 14 window.
void runTreesCommand();
// Runs the "Create GEDCOM file" dialog and splits the chosen tree.
void runSplitGedCommand();
