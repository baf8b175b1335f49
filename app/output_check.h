// Before an operation writes a file the user named (the list of trees, a new
// GEDCOM file), the program makes sure it can, and asks before it replaces a
// file that this run did not write itself. A refusal leaves the user in the
// dialog he filled in, with its values kept.
#pragma once

#include <string>

namespace stirpex::app {

// True when the program may go on and write path. False after "Could Not Open A File." with
// the name and the system's reason when it cannot be made there, or when the user answers
// No to "Overwrite NAME?" for an existing file that this run did not write.
bool outputMayBeWritten(const std::string& path);
// As outputMayBeWritten for the list of trees: an existing file that is a list of trees (it
// begins with the list's heading, as an earlier run wrote it) is replaced without asking.
bool treeListMayBeWritten(const std::string& path);
// True when the file at path begins with the heading line of a list of trees.
bool isTreeList(const std::string& path);
// True when a file can be made at path; else false after "Could Not Open A File." (no question).
bool outputCanBeMade(const std::string& path);
// Notes that this run wrote path: it is replaced without asking from now on.
void outputWritten(const std::string& path);
// True when this run wrote path (by its place on disk, whatever the name it was given by).
bool outputWrittenByThisRun(const std::string& path);

}  // namespace stirpex::app
