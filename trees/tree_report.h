// The list of trees: every tree of a GEDCOM file numbered in the order of its
// first individual, every non-family record listed with its tree number, xref
// key and name in a sorted report file; the tree list "splitall.in" besides.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/file_handle.h"
#include "trees/requests.h"
#include "trees/tree_output.h"

namespace stirpex::index {
class GedFile;
class XrefIndex;
}

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeInput;
class TreeVisitedSet;
class TreeBackLinks;
class TreeSummaryCollector;

inline constexpr char TREE_REPORT_DEFAULT_NAME[] = "tree.out";
inline constexpr char TREE_REPORT_STATUS_TEXT[] = "Please wait...creating tree report";
inline constexpr char TREE_REPORT_NAMES_TEMP_NAME[] = "tempname";

// Refuses the report (stirpex::core::Error, a refusal with its warning) when it has no name or
// the report or the tree list would replace the GEDCOM file, one of its volumes or each other.
void checkReportNames(const char* gedFileName, const char* reportFileName);
// Writes the report request.report and "splitall.in" in the current directory, each whole
// or not at all. Refused as checkReportNames refuses, and failed (stirpex::core::Error)
// when the file holds no individual, with nothing written; false when a file cannot be
// made. treeList, when given, receives a stream that reads the tree list this run wrote,
// whatever later becomes of the name splitall.in. A family link counts from either side:
// backLinks, when given, receives the links back of those the file states from one side
// only, for split all to follow as the report did. held, when given, receives the report and
// the list written whole in place of their names (the run's later job names them with its own
// outputs). summary, when given, is given every record listed. One operation of reporter.
bool createTreeReport(const index::GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter,
                      core::GedFileHandle* treeList = nullptr, TreeBackLinks* backLinks = nullptr,
                      HeldOutputs* held = nullptr, TreeSummaryCollector* summary = nullptr);
// Marks the trees as createTreeReport does and gives summary every record it would list;
// writes no file but the names' temporary one beside request.report. Failed as it fails.
bool listTrees(const index::GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter,
               TreeSummaryCollector& summary);

// The xref map's budget for an index that serves the list of trees (and the splits of all of
// them, which read each tree's records near each other) alone: none for a file
// far larger than budget's map can stand for (its trees are marked by a join that needs no
// map, and the memory is the join's), budget for any other.
size_t treeReportXrefBudget(const char* gedFileName, size_t budget);

// True when the file holds an indexed individual (a level-0 INDI line with its xref); the
// input is at the start again.
bool hasIndividual(TreeInput& input, const index::XrefIndex* index);
// Reads lines until one whose tag is tag; input left at its start, true; false at the end.
bool findTagLine(TreeInput& input, char* line, const char* tag);

}  // namespace stirpex::trees
