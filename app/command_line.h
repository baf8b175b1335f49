// The program's command line: at most one GEDCOM file to open at the start, --help and
// --version. It is answered before the screen starts, so what it refuses is said on
// standard error and the program ends with the status of a wrong command line, as it does
// without a terminal to draw on.
#pragma once

#include <string>

namespace stirpex::app {

// Exit status of a wrong command line, and of a program started without a terminal.
constexpr int COMMAND_LINE_USAGE = 2;

// Answers -h/--help and -V/--version on standard output, refuses an unknown option, a
// second file or one that is no readable GEDCOM file, and a run without a terminal, on
// standard error: the exit status, or -1 when the program starts, with *startFile the file
// to open first (empty: none). "--" lets a file name that begins with "-" follow.
int answerCommandLine(int argc, char** argv, std::string* startFile);

}  // namespace stirpex::app
