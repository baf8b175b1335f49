// Every tree of the open GEDCOM file into a file of its own, named from a
// template (CompAA.AAA, CompAA.AAB, ...) in the current directory, and the
// list of the new names in "splitall.out".
#pragma once

#include <cstdio>
#include <string>

#include "trees/requests.h"

class GedFile;
struct TreeLivingCounts;
namespace stirpex::core {
class Reporter;
}

// Bytes of the name template buffer (at most 79 characters kept).
constexpr size_t SPLITALL_TEMPLATE_SIZE = 80;

// True (after a warning) when the GEDCOM file is "splitall.out", which a split of all trees
// writes: call it before anything of the split is written.
bool splitAllRefusesSource(const char* gedFileName, stirpex::core::Reporter& reporter);

namespace stirpex::trees {

// Splits every tree of the tree list (nothing when splitAllRefusesSource): treeList, or
// "splitall.in" when null; the request's walk applies to each tree, its template names the
// new files; counts (when given) adds up the people made private or left out. Each new file
// and "splitall.out" are written whole or not at all; a new file never takes a name that
// exists. The whole run is one operation of reporter: each warning once, not once per tree.
void splitAllTrees(GedFile& gedFile, const SplitAllRequest& request, core::Reporter& reporter,
                   FILE* treeList = nullptr, TreeLivingCounts* counts = nullptr);

}  // namespace stirpex::trees

// The stem of the new names: the first four bytes of the template's file-name part.
std::string splitAllStem(const char* nameTemplate);
// The name with the given sequence number (0 = AA.AAA) after the stem.
std::string splitAllName(const std::string& stem, long number);
