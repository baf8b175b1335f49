// "stirpex-batch summary FILE [--format text|tsv|json]": the summary of trees on
// standard output, as text (totals, histogram of sizes and aligned rows), TSV or
// one JSON object.
#pragma once

#include <string>

#include "tools/batch/output_format.h"

namespace stirpex::trees {
struct TreeSummary;
}

namespace stirpex::batch {

// Runs the summary command; args are the words after "summary". Returns the exit status.
int batchSummary(int argc, char** argv);
// The summary of the file fileName in format, every field cleaned of controls.
std::string summaryText(const trees::TreeSummary& summary, const std::string& fileName, OutputFormat format);

}  // namespace stirpex::batch
