// File names: new files under unique names, the absolute form of a path, the case-blind lookup of a name in
// a directory, and where the program's data files ("RECORD.GRM",
// "STIRPHLP.HLP") are found: the current directory first, then the installed
// data directory.
#pragma once

#include <sys/types.h>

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
// Creates a new file exclusively, never through a link nor over anything that exists, named
// prefix, six random letters or digits, suffix; with permissions mode (less the umask). Its
// descriptor (open for reading and writing, closed on exec) and its name in *path; -1 with
// errno set when it cannot be made.
int ged_create_unique(const std::string& prefix, const std::string& suffix, mode_t mode,
                      std::string* path);
// Why path cannot be read as a file, told before it is opened: "NAME is a folder", or
// "NAME is a pipe" (whose opening would wait for a writer); "" for anything else.
std::string ged_unreadable_kind(const std::string& path);
// The folder part of path ("." for a bare name, "/" for a name in the root).
std::string ged_folder_of(const std::string& path);
