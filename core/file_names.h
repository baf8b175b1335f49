// File names: the absolute form of a path, the case-blind lookup of a name in
// a directory, where the program's data files ("RECORD.GRM", "STIRPHLP.HLP")
// are found (the current directory first, then the installed data directory),
// and whether a file can be opened for what the user asked, before the work
// that needs it starts.
#pragma once

#include <string>

// True when path names a regular file (a link is followed).
bool ged_is_regular_file(const std::string& path);
// The path made absolute against the current directory (as given when that cannot be read).
std::string ged_absolute_path(const std::string& path);
// Path of a regular file in dir ("" the current directory) named name whatever its case,
// the exact name first; empty when there is none. The path is dir joined with the name.
std::string ged_find_in_dir(const std::string& dir, const std::string& name);
// Path of the data file name: current directory first, then the data directory; empty when absent.
std::string ged_data_path(const char* name);

// Why path cannot be opened for reading (the system's reason), or "" when it can. Nothing is
// read, and a pipe is not waited for.
std::string ged_read_problem(const std::string& path);
// Why an output file cannot be made at path (the system's reason: its folder missing or
// closed, a folder of that name, a file that may not be written), or "" when it can. An
// existing file is left as it is; for a new one a file is made in its folder and removed.
std::string ged_write_problem(const std::string& path);
// Why no new file can be made in folder (the system's reason), or "" when one can: a file
// is made there and removed.
std::string ged_folder_write_problem(const std::string& folder);
// The folder part of path ("." when it has none, "/" for a file in the root).
std::string ged_folder_of(const std::string& path);
