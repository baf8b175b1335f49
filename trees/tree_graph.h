// TreeGraph: the records of a GEDCOM file with the targets of their pointer
// lines, in memory, so that the tree report marks every tree in one sequential
// read of the file rather than a read of each record where the walk jumps. It
// is made only for a file in which each xref of the index begins a level-0
// line of its own, in file order, once, and no line is longer than a line
// buffer: there each record is the run of lines from its level-0 line to the
// next, as the walk reads it, and walking the graph marks the same trees with
// the same records as walking the file. For any other file, or one whose graph
// outgrows its budget, build() fails and the report walks the file.
//
// A large file is read in parts, each from a record's level-0 line to the next
// part's, each on a thread of its own: the threads only read the file and the
// xref map, and write their parts of the graph and their own listings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace stirpex::core {
class Reporter;
}
namespace stirpex::index {
class GedXrefMap;
}

namespace stirpex::trees {

class TreeInput;

// Bytes a graph may take (its pointer targets, where each record's begin and the tree of
// each record): about 18 bytes a record with three pointer lines each.
constexpr size_t TREE_GRAPH_BUDGET = size_t(28) << 20;
// Parts a file is read in at most, and records a part has at least.
constexpr size_t TREE_GRAPH_MAX_PARTS = 4;
constexpr uint32_t TREE_GRAPH_PART_RECORDS = 10000;

// Receives a record of the graph that is no FAM record, as the walk lists it: its ordinal
// (its key and place are the map's) and the trimmed value of its first NAME line ("" without
// one).
using TreeGraphListing = std::function<void(uint32_t, const std::string&)>;

// One part of the file as the graph reads it: an input of the file, opened by the caller (its
// read errors, on a thread, end the part: see TreeInput::failQuietly), and where the part's
// records are listed, in file order. A listing of a part read on a thread is called there.
struct TreeGraphPart {
  TreeInput* input;
  TreeGraphListing listing;
};

class TreeGraph {
 public:
  explicit TreeGraph(const index::GedXrefMap& map, size_t budget = TREE_GRAPH_BUDGET);
  ~TreeGraph();
  TreeGraph(const TreeGraph&) = delete;
  TreeGraph& operator=(const TreeGraph&) = delete;

  // Parts the map's file is best read in (1 for a small file).
  size_t partsFor() const;
  // Reads the file from its start to its end in parts.size() parts: one on the calling thread,
  // more each on a thread of its own while the calling thread keeps the status box turning
  // (where the user may stop the job). False (the graph left empty) when the file is not one
  // the graph can stand for.
  bool build(const std::vector<TreeGraphPart>& parts, core::Reporter* status);
  // Marks the trees as the tree report's scan and walk mark them: each individual that no
  // earlier tree reached starts the next tree, in file order, and a tree takes every record it
  // reaches depth-first through the pointer lines in their order while fewer than
  // 2 x generations family links lie on the path (any number from GENERATIONS_ALL
  // generations on). started(tree, ordinal) is told each tree as
  // it starts; missing(place) the line of the first pointer, within the limit, to no record.
  // crossed(source, target, family), when given, is told each pointer to a record of a tree
  // marked before, and whether it is a family link.
  void walk(int32_t generations, const std::function<void(int32_t, uint32_t)>& started,
            const std::function<void(uint64_t)>& missing, core::Reporter* status,
            const std::function<void(uint32_t, uint32_t, bool)>& crossed = nullptr);
  // A family link back from the record of ordinal from to that of to, which walk() follows
  // after from's own pointer lines (see TreeBackLinks).
  void addBackLink(uint32_t from, uint32_t to);
  // The tree of the record of ordinal after walk(), 0 when no tree reached it.
  int32_t tree(uint32_t ordinal) const { return trees_.empty() ? fewTrees_[ordinal] : trees_[ordinal]; }
  // Lets go of the records' pointer targets and where they begin: only the trees stay.
  void releaseEdges();

 private:
  class Builder;
  // An edge: the target's ordinal, or with kMissing the number of a missing target's line in
  // its part; kFamily for a family link (CHIL, FAMS, FAMC, HUSB, WIFE).
  static constexpr uint32_t kFamily = 1u << 31;
  static constexpr uint32_t kMissing = 1u << 30;
  static constexpr uint32_t kTargetMask = kMissing - 1;
  // Where a record's edges begin in its part, with kIndividual when its level-0 line's tag is
  // INDI.
  static constexpr uint32_t kIndividual = 1u << 31;
  static constexpr uint32_t kBeginMask = kIndividual - 1;
  static constexpr uint32_t kChunkShift = 16;  // edges per chunk: 65536 (256 KiB)

  // The edges of the records of one part.
  struct Part {
    uint32_t first = 0;  // its first record's ordinal
    uint32_t end = 0;    // after its last
    uint64_t start = 0;  // place where its reading begins (0 for the first)
    uint64_t stop = 0;   // place where it ends (UINT64_MAX for the last)
    uint32_t count = 0;  // edges
    std::vector<std::unique_ptr<uint32_t[]>> chunks;
    std::vector<uint64_t> missingPlaces;  // lines of pointers to missing records
    uint32_t edge(uint32_t i) const { return chunks[i >> kChunkShift][i & ((1u << kChunkShift) - 1)]; }
  };

  // Takes more bytes of the budget; false, nothing taken, when they do not fit.
  bool take(size_t more);
  bool splitInto(size_t parts);
  bool buildOnThreads(const std::vector<TreeGraphPart>& parts, core::Reporter* status);
  const Part& partOf(uint32_t ordinal) const;
  void clear();

  const index::GedXrefMap& map_;
  size_t budget_;
  std::atomic<size_t> held_{0};
  uint32_t records_ = 0;
  std::vector<Part> parts_;
  std::vector<uint32_t> begins_;  // records_ entries
  // The links back of the records that have any, as edges.
  std::unordered_map<uint32_t, std::vector<uint32_t>> back_;
  // The tree of each record: two bytes each while the trees are fewer than 65536, then four.
  std::vector<uint16_t> fewTrees_;
  std::vector<int32_t> trees_;
  void setTree(uint32_t ordinal, int32_t tree) {
    if (trees_.empty())
      fewTrees_[ordinal] = static_cast<uint16_t>(tree);
    else
      trees_[ordinal] = tree;
  }
  // Before the tree numbered tree is set: four bytes a record from tree 65536 on.
  void roomForTree(int32_t tree);
};

}  // namespace stirpex::trees
