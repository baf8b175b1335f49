// Where the grammar file is found: "RECORD.GRM" in the current directory,
// else in the installed data directory, its name matched whatever its case.
#pragma once

#include <string>

namespace stirpex::grammar {

// The grammar file's name.
constexpr const char* GRAMMAR_FILE_NAME = "RECORD.GRM";

// Path of the grammar file, or empty when there is none.
std::string grammarFilePath();

}  // namespace stirpex::grammar
