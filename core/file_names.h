// File names: new files under unique names, the absolute form of a path, the case-blind lookup of a name in
// a directory, where the program's data files ("RECORD.GRM", "STIRPHLP.HLP")
// are found (the current directory first, then the installed data directory),
// and whether a file can be opened for what the user asked, before the work
// that needs it starts.
#pragma once

#include <sys/types.h>

#include <string>

namespace stirpex::core {

// True when path names a regular file (a link is followed).
bool isRegularFile(const std::string& path);
// The path made absolute against the current directory (as given when that cannot be read).
std::string absolutePath(const std::string& path);
// Path of a regular file in dir ("" the current directory) named name whatever its case,
// the exact name first; empty when there is none. The path is dir joined with the name.
std::string findInDir(const std::string& dir, const std::string& name);
// Path of the data file name: current directory first, then the data folder of the program's
// installation (share/stirpex beside the folder of the executable); empty when absent.
std::string dataPath(const char* name);
// Creates a new file exclusively, never through a link nor over anything that exists, named
// prefix, six random letters or digits, suffix; with permissions mode (less the umask). Its
// descriptor (open for reading and writing, closed on exec) and its name in *path; -1 with
// errno set when it cannot be made.
int createUnique(const std::string& prefix, const std::string& suffix, mode_t mode,
                      std::string* path);
// Why path cannot be read as a file, told before it is opened: "NAME is a folder", or
// "NAME is a pipe" (whose opening would wait for a writer); "" for anything else.
std::string unreadableKind(const std::string& path);
// The folder part of path ("." for a bare name, "/" for a name in the root).
std::string folderOf(const std::string& path);

// Why path cannot be opened for reading (an errno), or 0 when it can. Nothing is read, and a
// pipe is not waited for.
int readProblem(const std::string& path);
// Why an output file cannot be made at path (an errno: its folder missing or closed, a folder
// of that name, a file that may not be written), or 0 when it can. An existing file is left as
// it is (a link counts as new: it is replaced, not written through); for a new one a file is
// made in its folder and removed.
int writeProblem(const std::string& path);
// Why no new file can be made in folder (an errno), or 0 when one can: a file is made there
// and removed.
int folderWriteProblem(const std::string& folder);

}  // namespace stirpex::core
