// The tree list "splitall.in" (written by the tree report, read by split all)
// and the list of new files "splitall.out".
//
// splitall.in, per tree in tree-number order:
//   number line  the tree number in decimal, CR LF
//   start line   the first individual's level-0 line from its "@" on, with its own ending
// splitall.out, every line ended by CR LF:
//   title, heading ("TREE", "GEDCOM FILE"), then one line per tree: the tree number text
//   right-aligned in 6 columns, a blank, the new file's name right-aligned in 15,
//   both cut to their width.
#pragma once

#include <cstdio>
#include <string>

#include "trees/tree_output.h"

namespace stirpex::trees {

inline constexpr char SPLITALL_IN_NAME[] = "splitall.in";
inline constexpr char SPLITALL_OUT_NAME[] = "splitall.out";
inline constexpr char SPLITALL_OUT_TITLE[] =
    "   Names of New GEDCOM Files That Contain Individual Family Trees\r\n";
inline constexpr char SPLITALL_OUT_PATTERN[] = "%*.*s %*.*s\r\n";
constexpr int SPLITALL_TREE_WIDTH = 6;
constexpr int SPLITALL_FILE_WIDTH = 15;
inline constexpr char SPLITALL_HEAD_TREE[] = "TREE";
inline constexpr char SPLITALL_HEAD_FILE[] = "GEDCOM FILE";

// Appends one entry: the number line and the start line as given.
void splitallWriteEntry(TreeStream out, long tree, const char* startLine);
// Reads one entry, each line whole; false at the end of the file.
bool splitallReadEntry(FILE* in, std::string* numberLine, std::string* startLine);
// One line of splitall.out for the tree number text and file name.
std::string splitallOutLine(const char* tree, const char* fileName);

}  // namespace stirpex::trees
