// Every tree of the open GEDCOM file into a file of its own, named from a
// template (CompAA.AAA, CompAA.AAB, ...) in the current directory, and the
// list of the new names in "splitall.out".
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "trees/requests.h"
#include "trees/tree_output.h"

namespace stirpex::index {
class GedFile;
}

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeBackLinks;
struct TreeLivingCounts;

// Bytes of the name template buffer (at most 79 characters kept).
constexpr size_t SPLITALL_TEMPLATE_SIZE = 80;

// The individuals of trees that the generations or relatives chosen (not every one, not
// All) left out of every file: per tree (its number text), how many.
struct SplitAllLeftOut {
  long people = 0;
  std::vector<std::pair<std::string, long>> trees;
};

// The heading of the part of "splitall.out" that lists the people left out, and its columns
// (as the list of files: right-aligned, 6 and 15 columns).
inline constexpr char SPLITALL_LEFT_OUT_TITLE[] =
    "   People Beyond the Generations or Relatives Chosen, in No File\r\n";
inline constexpr char SPLITALL_HEAD_PEOPLE[] = "PEOPLE";
// Trees the completion message names at most; the rest it counts.
constexpr size_t SPLITALL_LEFT_OUT_NAMED = 10;

// The completion message's sentence about the people left out ("" when none was).
std::string splitAllLeftOutSummary(const SplitAllLeftOut& leftOut);

// Refuses the split of all trees (stirpex::core::Error, a refusal with its warning) when the
// GEDCOM file is "splitall.out", which it writes: call it before anything of it is written.
void checkSplitAllSource(const char* gedFileName);

// Splits every tree of the tree list (refused as checkSplitAllSource refuses): treeList, or
// "splitall.in" when null; the request's walk applies to each tree, its template names the
// new files; counts (when given) adds up the people made private or left out. Each new file
// and "splitall.out" are written whole or not at all; a new file never takes a name that exists.
// No person goes into two files: a tree's walk leaves the people of the trees before it alone.
// Where the generations or relatives chosen leave people of a tree out, "splitall.out" lists
// them per tree and leftOut (when given) receives their count. backLinks: the tree report's
// (see createTreeReport), for the trees of treeList.
// The whole run is one operation of reporter: each warning once, not once per tree.
// The new files and "splitall.out" take their names together, once every tree is written, with
// held (when given: outputs of the run written before, such as its list of trees); stopped or
// failed, the run gives none of them its name, and leaves no new file.
void splitAllTrees(const index::GedFile& gedFile, const SplitAllRequest& request, core::Reporter& reporter,
                   FILE* treeList = nullptr, TreeLivingCounts* counts = nullptr, SplitAllLeftOut* leftOut = nullptr,
                   const TreeBackLinks* backLinks = nullptr, HeldOutputs* held = nullptr);

// The threads the test and benchmark seam STIRPEX_SPLIT_THREADS asks split all to use (a
// number from 1 on); 0, as the machine allows, without it.
size_t splitThreadsFromEnvironment();

// The stem of the new names: the first four bytes of the template's file-name part.
std::string splitAllStem(const char* nameTemplate);
// The name with the given sequence number (0 = AA.AAA) after the stem.
std::string splitAllName(const std::string& stem, long number);

}  // namespace stirpex::trees
