// The batch companion's commands: the list of trees, one split, split all, find.
#pragma once

#include <memory>

namespace stirpex::index {
class GedFile;
}

namespace stirpex::batch {

// Exit statuses.
constexpr int BATCH_OK = 0;
constexpr int BATCH_NOTHING_DONE = 1;
constexpr int BATCH_USAGE = 2;
constexpr int BATCH_FATAL = 255;

// The GEDCOM file of a command, checked and indexed; null, after its message, when it is no
// GEDCOM file or cannot be read or transcoded. xrefBudget: bytes of its index's map.
std::unique_ptr<index::GedFile> batchOpenGedFile(const char* path);
std::unique_ptr<index::GedFile> batchOpenGedFile(const char* path, size_t xrefBudget);
// Each takes the words after the command's name and returns the exit status.
int batchTrees(int argc, char** argv);
int batchSplit(int argc, char** argv);
int batchSplitAll(int argc, char** argv);
// Lists the individuals whose names contain TEXT: XREF, NAME, BIRTH, DEATH per line.
int batchFind(int argc, char** argv);
// The usage text.
const char* batchUsage();

}  // namespace stirpex::batch
