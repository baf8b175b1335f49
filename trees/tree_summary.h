// The summary of trees: for each tree of the list of trees its people, families,
// generations, span of years, most frequent surnames and first person; the
// totals and a histogram of tree sizes by powers of ten. It is gathered from the
// walk that lists the trees (every listed record with its tree) and one
// sequential read of the file for names, dates and family lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "trees/requests.h"

namespace stirpex::index {
class GedFile;
class XrefIndex;
}  // namespace stirpex::index

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeJoin;

// Surnames a row names at most.
constexpr size_t TREE_SUMMARY_SURNAMES = 3;

// One tree.
struct TreeSummaryRow {
  int32_t tree = 0;          // its number in the report
  uint64_t people = 0;       // individuals
  uint64_t families = 0;
  uint32_t generations = 0;  // people in its longest line from parent to child
  int firstYear = 0;         // earliest and latest year of its dates; 0 without any
  int lastYear = 0;
  std::vector<std::string> surnames;  // most frequent first, ties by name
  std::string firstXref;              // the individual the tree starts from, "@I1@"
  std::string firstName;              // its first NAME as written
};

// Trees of each size class: sizes from `from` to ten times it, less one.
struct TreeSizeClass {
  uint64_t from = 1;
  uint64_t trees = 0;
  uint64_t people = 0;
};

struct TreeSummary {
  std::vector<TreeSummaryRow> rows;  // most people first, then by tree number
  uint64_t people = 0;
  uint64_t families = 0;
  uint64_t trees = 0;
  uint64_t singles = 0;                    // people in trees of one
  std::vector<TreeSizeClass> histogram;    // 1-9, 10-99, ... up to the largest tree's class
};

// Gathers what the walk of the list of trees lists and makes the summary from it.
class TreeSummaryCollector {
 public:
  explicit TreeSummaryCollector(const index::XrefIndex& index);
  ~TreeSummaryCollector();
  TreeSummaryCollector(const TreeSummaryCollector&) = delete;
  TreeSummaryCollector& operator=(const TreeSummaryCollector&) = delete;

  // Forgets what was listed: a new marking of the trees begins.
  void restart();
  // The record of key is in tree.
  void listed(int32_t tree, const char* key);
  // The trees were marked by join, which keeps its family links: the summary is made from its
  // records' ordinals (temporary files beside besidePath) and needs no listed keys.
  void joined(std::unique_ptr<TreeJoin> join, std::string besidePath);
  // Reads the file once more for names, dates and family lines; the summary. The collector
  // is spent.
  TreeSummary finish(const index::GedFile& gedFile, core::Reporter& reporter);

  struct Ids;  // the records by dense ids

 private:
  std::unique_ptr<Ids> ids_;
  std::unique_ptr<TreeJoin> join_;
  std::string besidePath_;
  int32_t trees_ = 0;
};

// The summary of the trees of the file, as the list of trees would number them; no file is
// written. Failed (stirpex::core::Error) as the list of trees fails; one operation of reporter.
TreeSummary summarizeTrees(const index::GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter);

// The size class of a tree of people: 0 for 1-9, 1 for 10-99...
size_t treeSizeClass(uint64_t people);
// The sizes of a class as shown: "1-9", "10-99"...
std::string treeSizeClassText(const TreeSizeClass& sizes);
// A bar of value against most, in at most width cells of block characters (eighths of a
// cell: "█▉▊▋▌▍▎▏"); one eighth at least for a value above 0, none for 0.
std::string treeSizeBar(uint64_t value, uint64_t most, size_t width);
// The span of years of a row: "1750-1920", "1850" for one year, "" without any.
std::string treeYearsText(const TreeSummaryRow& row);
// The surnames of a row joined by ", ".
std::string treeSurnamesText(const TreeSummaryRow& row);

}  // namespace stirpex::trees
