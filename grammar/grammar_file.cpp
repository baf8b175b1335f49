#include "grammar/grammar_file.h"

#include "core/file_names.h"

std::string grammar_file_path() { return ged_data_path(GRAMMAR_FILE_NAME); }
