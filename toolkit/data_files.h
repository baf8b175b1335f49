// Finding the program's data files ("RECORD.GRM", "STIRPHLP.HLP"): the
// current directory first, then the installed data directory; names match
// whatever their case.
#pragma once

#include <string>

// Path of an existing file named name (any case) in dir, or empty.
std::string ged_find_in_dir(const std::string& dir, const char* name);
// Path of the data file: current directory first, then the data directory; empty when absent.
std::string ged_data_path(const char* name);
