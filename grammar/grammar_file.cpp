/*
 * Looks up the path of the grammar file by name.
 */
#include "grammar/grammar_file.h"

#include "core/file_names.h"

using namespace stirpex::core;

namespace stirpex::grammar {

std::string grammarFilePath() { return dataPath(GRAMMAR_FILE_NAME); }

}  // namespace stirpex::grammar
